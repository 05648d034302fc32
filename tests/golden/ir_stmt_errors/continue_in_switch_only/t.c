/* A switch accepts break but not continue, which needs an enclosing loop. */
int f(int x) { switch (x) { case 1: continue; } return 0; }
