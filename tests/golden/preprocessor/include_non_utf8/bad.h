/* Declares one int whose name is a non-ASCII character. */
int ÿ;
