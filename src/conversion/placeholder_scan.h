#pragma once
// The page line writer's fast path (PageLineWriter in line_stream.h).
//
// RewriteSettled is given bytes of a line at a moment when neither of the
// writer's two rewrites holds bytes back. It writes what the bytes become up
// to the first '@' it cannot settle by itself, and returns how many bytes it
// took. For those bytes it guarantees: what it writes is exactly what the
// name rewrite followed by the ref rewrite would write for them, and after
// them the two rewrites would again hold nothing back. The writer's plain
// path goes on from the '@' where it stopped.
//
// An '@' settles by itself (Classify) where it starts no token, or where it
// starts a whole token followed by a byte that cannot take part in a match.
// Clusters of '@', tokens joined to each other and a token cut by the end of
// the bytes are left to the plain path.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "blocks.h"
#include "src_layout.h"

namespace orvenna::placeholder_scan {

static_assert(kNameToken.starts_with("@@&amp;") && kRefToken.starts_with("@@&amp;"));

// What the bytes from an '@' become, as far as they settle both rewrites by
// themselves.
enum class AtSign {
  kText1,  // the '@' is text
  kText2,  // "@@" is text
  kName,   // a name token, replaced
  kRef,    // a ref token, replaced
  kOther,  // only the two rewrites in turn can tell
};

inline bool Matches(const char* at, std::string_view token) {
  return std::memcmp(at, token.data(), token.size()) == 0;
}

// `room` counts the bytes from the '@' to the end of the bytes at hand.
inline AtSign Classify(const char* at, std::size_t room) {
  // An '@' not followed by another, or "@@" followed by neither '@' nor '&',
  // starts no match of either rewrite and ends none.
  if (room >= 2 && at[1] != '@') return AtSign::kText1;
  if (room >= 3 && at[2] != '@' && at[2] != '&') return AtSign::kText2;
  // A name token not followed by '@': its replacement ends in an '@' that
  // could only start a ref token with another '@' after it.
  if (room > kNameToken.size() && Matches(at, kNameToken) && at[kNameToken.size()] != '@') {
    return AtSign::kName;
  }
  // A ref token followed by neither '@' nor '&': no name token can start in
  // its last two bytes, so it reaches the ref rewrite whole.
  if (room > kRefToken.size() && Matches(at, kRefToken) && at[kRefToken.size()] != '@' &&
      at[kRefToken.size()] != '&') {
    return AtSign::kRef;
  }
  return AtSign::kOther;
}

template <class Out>
inline void Write(Out& out, const char* from, const char* to) {
  if (to > from) out.write(std::string_view(from, static_cast<std::size_t>(to - from)));
}

// Goes from '@' to '@' with memchr. Returns end, or the first '@' that does
// not settle by itself; everything before it is written.
template <class Out>
inline const char* ScanAts(const char* p, const char* const end, Out& out) {
  const char* done = p;  // bytes before it are written
  while (p < end) {
    const void* hit = std::memchr(p, '@', static_cast<std::size_t>(end - p));
    if (hit == nullptr) break;
    const char* const at = static_cast<const char*>(hit);
    switch (Classify(at, static_cast<std::size_t>(end - at))) {
      case AtSign::kText1:
        p = at + 1;
        continue;
      case AtSign::kText2:
        p = at + 2;
        continue;
      case AtSign::kName:
        Write(out, done, at);
        out.write(kNameReplacement);
        done = p = at + kNameToken.size();
        continue;
      case AtSign::kRef:
        Write(out, done, at);
        out.write(kRefReplacement);
        done = p = at + kRefToken.size();
        continue;
      case AtSign::kOther:
        Write(out, done, at);
        return at;
    }
  }
  Write(out, done, end);
  return end;
}

#if ORVENNA_BLOCKS
// Stages what the '@' at p becomes, where the staging buffer holds that '@'
// at o already and has room for a block after it. Returns where to go on,
// or nullptr (staging nothing) where the '@' does not settle by itself.
inline const char* StageAt(const char* p, const char* const end, char*& o) {
  switch (Classify(p, static_cast<std::size_t>(end - p))) {
    case AtSign::kText1:
      ++o;
      return p + 1;
    case AtSign::kText2:
      o[1] = '@';  // may be beyond the bytes copied with the '@'
      o += 2;
      return p + 2;
    case AtSign::kName:
      std::memcpy(o, kNameReplacement.data(), kNameReplacement.size());
      o += kNameReplacement.size();
      return p + kNameToken.size();
    case AtSign::kRef:
      std::memcpy(o, kRefReplacement.data(), kRefReplacement.size());
      o += kRefReplacement.size();
      return p + kRefToken.size();
    case AtSign::kOther:
      break;
  }
  return nullptr;
}

// As ScanAts, 64 and then 16 bytes at a time while that many are left.
// Returns where it stopped (fewer than a block of bytes before end, or an
// '@' that does not settle by itself); everything before it is written.
// Whole blocks are copied to a staging buffer and written from there in
// large writes; the staged bytes after what an '@' starts are overwritten by
// the next step.
template <class Out>
inline const char* ScanBlocks(const char* p, const char* const end, Out& out) {
  using namespace blocks;
  std::array<char, 8192> stage;  // written before read
  char* o = stage.data();
  // 64-byte chunks while two are left (a chunk is looked at with the bytes
  // after it). The places of "@@&" in a chunk are where its tokens may
  // start: every match of either rewrite holds a "@@&" of the page, so any
  // other '@' is text. Room is kept for three chunks.
  char* const chunkFull = stage.data() + stage.size() - 3 * kChunk;
  while (static_cast<std::size_t>(end - p) >= 2 * kChunk) {
    if (o > chunkFull) {
      Write(out, stage.data(), o);
      o = stage.data();
    }
    std::uint64_t starts = CopyChunkStarts(p, o);
    const char* done = p;  // bytes before it are staged
    for (; starts != 0; starts &= starts - 1) {
      const char* const at = p + std::countr_zero(starts);
      CopyChunk(done, o);  // the text up to the token, and more
      o += at - done;
      const std::size_t token = ReplaceToken(at, o);
      if (token == 0) {  // not plainly a token: one '@' at a time from here
        done = StageAt(at, end, o);
        if (done == nullptr) {
          Write(out, stage.data(), o);
          return at;
        }
        break;
      }
      done = at + token;
    }
    if (starts == 0 && done < p + kChunk) {  // the text after the last token
      CopyChunk(done, o);
      o += p + kChunk - done;
      done = p + kChunk;
    }
    p = done;
  }
  // Then 16-byte blocks while one is left. Room is kept for a block and a
  // replacement.
  char* const full = stage.data() + stage.size() - 2 * kSize;
  while (static_cast<std::size_t>(end - p) >= kSize) {
    if (o > full) {
      Write(out, stage.data(), o);
      o = stage.data();
    }
    const std::uint64_t ats = CopyAts(p, o);
    if (ats == 0) {
      p += kSize;
      o += kSize;
      continue;
    }
    const auto k = static_cast<std::size_t>(std::countr_zero(ats));
    p += k;
    o += k;
    const std::size_t token = static_cast<std::size_t>(end - p) >= kSize ? ReplaceToken(p, o) : 0;
    if (token != 0) {
      p += token;
      continue;
    }
    const char* const next = StageAt(p, end, o);
    if (next == nullptr) break;
    p = next;
  }
  Write(out, stage.data(), o);
  return p;
}
#endif

// RewriteSettled from the first '@' of [p, end) on.
template <bool kBlocks, class Out>
inline const char* RewriteFromAt(const char* p, const char* const end, Out& out) {
#if ORVENNA_BLOCKS
  if constexpr (kBlocks) p = ScanBlocks(p, end, out);
#endif
  return ScanAts(p, end, out);
}

// Rewrites `bytes` up to the first '@' that does not settle by itself, with
// blocks (kBlocks, where ORVENNA_BLOCKS) or '@' to '@'; returns how many
// bytes it took. Call it only while the two rewrites hold nothing back.
template <bool kBlocks, class Out>
inline std::size_t RewriteSettled(std::string_view bytes, Out& out) {
  static_assert(!kBlocks || ORVENNA_BLOCKS, "blocks need SSE2");
  // Most text holds no '@' and passes straight through.
  const void* first = std::memchr(bytes.data(), '@', bytes.size());
  if (first == nullptr) {
    out.write(bytes);
    return bytes.size();
  }
  const char* const at = static_cast<const char*>(first);
  Write(out, bytes.data(), at);
  const char* const stop = RewriteFromAt<kBlocks>(at, bytes.data() + bytes.size(), out);
  return static_cast<std::size_t>(stop - bytes.data());
}

}  // namespace orvenna::placeholder_scan
