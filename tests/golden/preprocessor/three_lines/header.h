/* Declares x without an initializer, so it starts at zero. */
int x;
