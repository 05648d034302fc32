/* break ends case 1, while case 2 runs out of the switch. */
void a(void);
void b(void);
void f(int x) {
  switch (x) { case 1: a(); break; case 2: b(); }
}
