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

#include <cstddef>
#include <cstdint>

namespace orvenna::blocks {

inline constexpr std::size_t kSize = 16;

inline __m128i Load(const char* from) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}
inline void Store(char* to, __m128i block) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
}
// A mask with bit i set where byte i of `block` equals that of `bytes`.
inline std::uint64_t Equal(__m128i block, __m128i bytes) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, bytes)));
}

}  // namespace orvenna::blocks
#endif
