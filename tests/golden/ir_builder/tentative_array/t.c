/* At the end of the file a is completed with one element; b stays external. */
int a[];
extern int b[];
int main() { return a[0] + b[1]; }
