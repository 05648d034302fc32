/*
 * Pack limits of 8 and 16 do not tighten the usual 4-byte alignment of an int, so b stays at
 * offset 4.
 */
#pragma once
#pragma pack()
#pragma pack(push)
#pragma pack(8)
#pragma pack(pop)
#pragma pack(push, 16)
#pragma GCC diagnostic ignored "-Wall"
struct P { char a; int b; };
