#pragma once
// The SSE2 kernels of the conversion: byte searches and copies 16 bytes at a
// time. Where SSE2 is there (every x86-64 compiler) ORVENNA_BLOCKS is 1 and
// the callers use these; elsewhere they go from hit to hit with memchr alone.
// -DORVENNA_BLOCKS=0 chooses the latter everywhere.
//
// The kernels copy and compare; why a hit settles a rule is said where they
// are used (placeholder_scan.h, page_checks.cpp).

#ifndef ORVENNA_BLOCKS
#if defined(__SSE2__) || defined(_M_X64)
#define ORVENNA_BLOCKS 1
#else
#define ORVENNA_BLOCKS 0
#endif
#endif
#if ORVENNA_BLOCKS
#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src_layout.h"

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

// The page line writer's kernels (placeholder_scan.h). Each copies page
// bytes to a staging buffer and says where the '@' or token starts are.

inline constexpr std::size_t kChunk = 4 * kSize;

// Copies kSize bytes from `from` to `to`; returns a mask with bit i set
// where byte i is an '@'.
inline std::uint64_t CopyAts(const char* from, char* to) {
  const __m128i block = Load(from);
  Store(to, block);
  return Equal(block, _mm_set1_epi8('@'));
}

// Copies kChunk bytes from `from` to `to`.
inline void CopyChunk(const char* from, char* to) {
  for (std::size_t i = 0; i < kChunk; i += kSize) Store(to + i, Load(from + i));
}

// Copies kChunk bytes from `from` to `to`; returns a mask with bit i set
// where bytes i to i+2 are "@@&", looking at the two bytes after the chunk
// too (kChunk + kSize bytes must be there).
inline std::uint64_t CopyChunkStarts(const char* from, char* to) {
  const __m128i at = _mm_set1_epi8('@');
  const __m128i amp = _mm_set1_epi8('&');
  std::uint64_t ats = 0;
  std::uint64_t amps = 0;
  for (std::size_t i = 0; i < kChunk; i += kSize) {
    const __m128i block = Load(from + i);
    Store(to + i, block);
    ats |= Equal(block, at) << i;
    amps |= Equal(block, amp) << i;
  }
  const __m128i after = Load(from + kChunk);
  const std::uint64_t ats1 = ats >> 1 | Equal(after, at) << 63;
  const std::uint64_t amps2 = amps >> 2 | Equal(after, amp) << 62;
  return ats & ats1 & amps2;
}

// The two tokens, each with an '@' after it to compare with, padded to a
// block: ref, name (as the byte after "@@&amp;" tells them apart).
struct TokenPatterns {
  std::array<std::array<char, kSize>, 2> bytes{};
  constexpr TokenPatterns() {
    for (std::size_t i = 0; i < kRefToken.size(); ++i) bytes[0][i] = kRefToken[i];
    for (std::size_t i = 0; i < kNameToken.size(); ++i) bytes[1][i] = kNameToken[i];
    bytes[0][kRefToken.size()] = '@';
    bytes[1][kNameToken.size()] = '@';
  }
};
alignas(kSize) inline constexpr TokenPatterns kTokenPatterns{};
static_assert(kNameToken.size() == 13 && kRefToken.size() == 12 && kNameToken[7] == 'n' &&
              kRefToken[7] == 'r');
// The replacements, each padded to a block to be stored whole: ref, name.
alignas(kSize) inline constexpr char kReplacements[2][kSize] = {
    {'@', '&', 'r', 'e', 'f', '@'}, {'@', '&', 'n', 'a', 'm', 'e', '@'}};
static_assert(kRefReplacement == std::string_view(kReplacements[0]) &&
              kNameReplacement == std::string_view(kReplacements[1]));

// Where the kSize bytes at `at` are a name or ref token followed by neither
// '@' nor '&', stores the replacement at `to` (a whole block, so kSize bytes
// must be free there), advances `to` past it and returns the token's length;
// returns 0 otherwise and stores nothing. Which of the two tokens it can be
// is looked up from the byte that tells them apart, so that the only branch
// is on whether it is one at all.
inline std::size_t ReplaceToken(const char* at, char*& to) {
  const auto n = static_cast<std::size_t>(at[7] == 'n');  // 1: name, 0: ref
  const std::size_t length = kRefToken.size() + n;
  const __m128i block = Load(at);
  const std::uint64_t same = Equal(block, Load(kTokenPatterns.bytes[n].data()));
  const std::uint64_t amp = Equal(block, _mm_set1_epi8('&')) & (std::uint64_t{1} << length);
  // All of the token's bytes, and neither '@' nor '&' after it.
  const std::uint64_t token = (std::uint64_t{1} << length) - 1;
  if (((same | amp) & (token << 1 | 1)) != token) return 0;
  Store(to, _mm_load_si128(reinterpret_cast<const __m128i*>(kReplacements[n])));
  to += kRefReplacement.size() + n;
  return length;
}

}  // namespace orvenna::blocks
#endif
