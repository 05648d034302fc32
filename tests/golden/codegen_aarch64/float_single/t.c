/* Values stay in single precision until use widens its result to double on return. */
float half(float x) { return x / 2; }
float sqrtf(float x);
double use(float a[2]) { a[1] = half(a[0]); return sqrtf(a[1]); }
