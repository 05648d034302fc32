/*
 * The #error inside #if 0 is skipped; the one after #endif takes effect.
 */
#if 0
#error not reached
#endif
#error stop  here  
int main(void) { return 0; }
