/* Calls printf and foo with no declaration of either above. */
int main(void) {
    printf("%d\n", 1);
    return foo(1);
}
