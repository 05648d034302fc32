/* A goto must name a label in its own function; nowhere has none. */
int main(void) { goto nowhere; return 0; }
