/* Parentheses around a declared name change nothing: p is int * and q is int ***. */
int *(p);
int **(*q);
int main(void) { int *(r) = p; return *r + **q[0]; }
