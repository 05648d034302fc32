/* Holds a single token and no directives. */
x
