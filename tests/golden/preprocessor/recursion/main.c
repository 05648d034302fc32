/* A macro name is not expanded again within its own expansion, so R(1) and SELF come out
   unchanged. */
#define R(x) R(x)
R(1)
#define D(x) D(x) D(x)
D(1)
#define P(x) Q(x)
#define Q(x) P(x)
P(1) Q(2)
#define SELF SELF
SELF
