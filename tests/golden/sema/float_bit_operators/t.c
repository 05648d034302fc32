/* The operators %, << and ~ need integer operands, and d is a double. */
int main(void) {
    double d = 2.0;
    int i = 3;
    i = i % d;
    d <<= 1;
    return ~d;
}
