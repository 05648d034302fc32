/* Writes and reads the last byte of a 2^34-byte array, an offset beyond 32 bits. */
char big[17179869184L];
int main(void){big[17179869183L] = 3; return big[17179869183L];}
