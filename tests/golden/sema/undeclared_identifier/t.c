/* x is declared before its use, but y has no declaration. */
int main(void) {
    int x = 1;
    return x + y;
}
