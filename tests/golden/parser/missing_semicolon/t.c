/* Two separate declarations need a semicolon between them, even on one line. */
int x int y;
