// A function-like macro expands only when a parenthesis follows, so F (3) expands despite the
// space but a bare F stays.
#define F(x) (x*2)
F(3) F (3) F F + 1 F()
#define O (x) x
O(1)
#define G(a, b) a b
[G(1,)] [G(,2)]
#define V(...) __VA_ARGS__
[V(1, 2)] [V()]
#define W(a, ...) a:__VA_ARGS__
W(1, 2, 3) W(1)
#define N 10
#define H(x) x+N
H(1) H(H(1))
#define A B
#define B 1
#define C() A
A C()
#define S(x) "x" 'x' /* x */
S(1) F(1) /* F(1) */ // F(1)
int a = F(1 \
2);
#define X 1
#define X(y) y
X(2) X
