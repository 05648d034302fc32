/* fp is a pointer to a function that takes and returns int. */
int (*fp)(int);
