/* The array sizes approach and reach 2048, just past the largest signed 12-bit immediate, 2047. */
void f2032(void) { char b[2016]; }
void f2048(void) { char b[2032]; }
void f2064(void) { char b[2048]; }
