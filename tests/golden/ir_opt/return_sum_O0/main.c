/* Returns the constant sum 1 + 2, so the exit status is 3. */
int main() { return 1 + 2; }
