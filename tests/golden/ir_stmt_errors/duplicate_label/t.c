/* A label must be unique within its function, and lbl is defined twice. */
int main(void) { lbl: lbl: return 0; }
