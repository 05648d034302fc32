/* e stays external, while t and later each end with one initialized definition. */
extern int e;
int t;
int t = 4;
int t;
int proto(int);
extern int later;
int later = 9;
int main() { return e + t + later; }
