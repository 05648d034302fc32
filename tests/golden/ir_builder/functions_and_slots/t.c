/* Two parameters, an empty void body, and a double function with no return statement. */
int add(int a, int b) { return a + b; }
void f(void) {}
double nothing(void) {}
