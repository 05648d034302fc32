/* Text is kept when its condition is nonzero, so -1 and 0x10 select their lines while 0 and 00 do
   not. */
#define FOO 1
#if 0
cond: 0
#endif
#if 00
cond: 00
#endif
#if 1
cond: 1
#endif
#if 007
cond: 007
#endif
#if +5
cond: +5
#endif
#if -1
cond: -1
#endif
#if 1+1
cond: 1+1
#endif
#if 0x10
cond: 0x10
#endif
#if FOO
cond: foo
#endif
#if 9223372036854775807
cond: 9223372036854775807
#endif
#if 9223372036854775808
cond: 9223372036854775808
#endif
#if defined FOO
cond: defined foo
#endif
