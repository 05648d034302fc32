/* Mixed member sizes force padding, and &arr[2] becomes arr plus 8 bytes. */
struct S { char c; short h; int i; long l; double d; float f; int *p; char *s; };
int arr[4] = {1, 2, 3, 4};
struct S s = {'x', -2, 70000, -5, 1.5, 0.25f, &arr[2], "hi"};
int *q = arr + 1;
