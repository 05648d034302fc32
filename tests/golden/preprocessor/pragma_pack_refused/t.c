/*
 * pack(1) sits in a skipped group and has no effect; pack(2) is live for Q.
 */
#if 0
#pragma pack(1)
#endif
struct P { char a; int b; };
#pragma pack(push, 2)
struct Q { char a; int b; };
