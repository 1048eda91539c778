// The process-wide random generator of the script libraries: MT19937 with
// 624 state words. Used from the script thread only (no locking).
#pragma once
#include "script/gmConfig.h"

// Seeds the generator (state word 0 = seed, the standard initialisation).
void gmRandomSeed(u32 seed);
// The next tempered output shifted right by one: 0 to 0x7FFFFFFF. An
// unseeded generator first seeds itself with 54894172.
i32 gmRandomInt();
// a when a equals b (nothing drawn), else a + gmRandomInt() % (b - a).
i32 gmRandomRange(i32 a, i32 b);
// gmRandomInt() % n, or 0 when n is 0.
i32 gmRandomBelow(i32 n);
