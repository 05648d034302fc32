/* Enumerators need constant expressions: D folds to (8 + 1) * 2 = 18, but v is a variable. */
enum { NEG = -1, A = 'x', B = 1 << 3, C = NEG, D = (B + 1) * 2 };
int v;
enum { BAD = v };
