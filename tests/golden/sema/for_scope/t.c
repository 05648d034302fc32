/* i lives only within the for statement, so the return cannot see it. */
int main(void) {
    for (int i = 0; i < 3; i++) {}
    return i;
}
