/* A declarator must be followed by a comma, initializer or semicolon, not another int. */
int x int y;
