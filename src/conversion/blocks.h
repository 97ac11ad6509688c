#pragma once
// Where SSE2 is there (every x86-64 compiler), byte searches look at 16
// bytes at a time; elsewhere they go from hit to hit with memchr alone.
// -DORVENNA_BLOCKS=0 chooses the latter everywhere.

#ifndef ORVENNA_BLOCKS
#if defined(__SSE2__) || defined(_M_X64)
#define ORVENNA_BLOCKS 1
#else
#define ORVENNA_BLOCKS 0
#endif
#endif
#if ORVENNA_BLOCKS
#include <emmintrin.h>
#endif
