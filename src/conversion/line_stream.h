#pragma once
// Streaming line transforms. Pages and SRC files pass through in bounded
// pieces: no line is ever held whole, however long it is.
//
// A byte sink is any type with `void write(std::string_view)`.

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "blocks.h"
#include "src_layout.h"

namespace orvenna {

// Splits a byte stream into lines. A line ends at CR LF, at a lone CR or at a
// lone LF; the last line needs no terminator. For each line the sink gets
// `piece(std::string_view)` zero or more times with the line's bytes (never
// the terminator), then `end()` once.
class LineSplitter {
 public:
  template <class Sink>
  void feed(std::string_view data, Sink& sink) {
    const char* p = data.data();
    const char* const end = p + data.size();
    if (skipLf_ && p < end) {
      skipLf_ = false;
      if (*p == '\n') ++p;
    }
    // The next CR and the next LF are each searched for once, and searched
    // again only after the scan has passed them.
    const char* cr = Find(p, end, '\r');
    const char* lf = Find(p, end, '\n');
    while (p < end) {
      const char* q = cr < lf ? cr : lf;
      if (q == end) {
        sink.piece(std::string_view(p, static_cast<size_t>(end - p)));
        inLine_ = true;
        return;
      }
      if (q > p) sink.piece(std::string_view(p, static_cast<size_t>(q - p)));
      sink.end();
      inLine_ = false;
      p = q + 1;
      if (*q == '\r') {
        if (p == end) {
          skipLf_ = true;
        } else if (*p == '\n') {
          ++p;
        }
      }
      if (cr < p) cr = Find(p, end, '\r');
      if (lf < p) lf = Find(p, end, '\n');
    }
  }

  // Ends the stream: a last line without terminator is ended here.
  template <class Sink>
  void finish(Sink& sink) {
    if (inLine_) sink.end();
    inLine_ = false;
    skipLf_ = false;
  }

 private:
  static const char* Find(const char* p, const char* end, char c) {
    if (p >= end) return end;
    const void* hit = std::memchr(p, c, static_cast<size_t>(end - p));
    return hit ? static_cast<const char*>(hit) : end;
  }

  bool inLine_ = false;  // bytes of an unended line have been passed on
  bool skipLf_ = false;  // the last chunk ended with CR: drop a leading LF
};

// Replaces every occurrence of one token in a stream of pieces, left to right,
// non-overlapping, without rescanning what it put in, exactly as if the
// pieces were one string. Holds back at most the token's length minus one.
class StreamReplacer {
 public:
  static constexpr size_t kMaxToken = 32;

  // `from` holds 1 to kMaxToken bytes (checked).
  constexpr StreamReplacer(std::string_view from, std::string_view to) : from_(from), to_(to) {
    assert(!from.empty() && from.size() <= kMaxToken);
  }

  template <class Out>
  void feed(std::string_view data, Out& out) {
    if (carryLen_ > 0) {
      // Resolve the held-back bytes with just enough new bytes to decide any
      // match that starts in them.
      const size_t take = data.size() < from_.size() ? data.size() : from_.size();
      std::array<char, 2 * kMaxToken> joined{};
      std::memcpy(joined.data(), carry_.data(), carryLen_);
      std::memcpy(joined.data() + carryLen_, data.data(), take);
      const size_t held = carryLen_;
      const std::string_view view(joined.data(), held + take);
      const size_t rest = scan(view, out);
      if (rest < held) {  // still undecided: all of data is in the carry
        hold(view.substr(rest));
        return;
      }
      carryLen_ = 0;
      data.remove_prefix(rest - held);
    }
    hold(data.substr(scan(data, out)));
  }

  // True when no bytes are held back.
  bool idle() const { return carryLen_ == 0; }

  // Ends one stream: held-back bytes were no match and pass on unchanged.
  template <class Out>
  void finish(Out& out) {
    if (carryLen_ > 0) out.write(std::string_view(carry_.data(), carryLen_));
    carryLen_ = 0;
  }

 private:
  // Writes what it can decide and returns where an undecided possible match
  // begins (a token prefix reaching the end of `s`), or s.size().
  template <class Out>
  size_t scan(std::string_view s, Out& out) const {
    size_t done = 0;  // bytes of s already written
    size_t pos = 0;   // where to look for the token's first byte
    while (pos < s.size()) {
      const void* hit = std::memchr(s.data() + pos, from_.front(), s.size() - pos);
      if (hit == nullptr) break;
      const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - s.data());
      const size_t room = s.size() - at;
      if (room >= from_.size()) {
        if (std::memcmp(s.data() + at, from_.data(), from_.size()) == 0) {
          if (at > done) out.write(s.substr(done, at - done));
          out.write(to_);
          done = pos = at + from_.size();
          continue;
        }
      } else if (std::memcmp(s.data() + at, from_.data(), room) == 0) {
        if (at > done) out.write(s.substr(done, at - done));
        return at;
      }
      pos = at + 1;
    }
    if (s.size() > done) out.write(s.substr(done));
    return s.size();
  }

  void hold(std::string_view bytes) {
    std::memcpy(carry_.data(), bytes.data(), bytes.size());
    carryLen_ = bytes.size();
  }

  std::string_view from_;
  std::string_view to_;
  std::array<char, kMaxToken> carry_{};
  size_t carryLen_ = 0;
};

#if ORVENNA_BLOCKS
namespace line_blocks {

using blocks::Equal;
using blocks::kSize;
using blocks::Load;
using blocks::Store;

inline constexpr size_t kChunk = 4 * kSize;

// Copies kSize bytes from `from` to `to`; returns a mask with bit i set
// where byte i is an '@'.
inline std::uint64_t CopyAts(const char* from, char* to) {
  const __m128i block = Load(from);
  Store(to, block);
  return Equal(block, _mm_set1_epi8('@'));
}

inline void CopyChunk(const char* from, char* to) {
  for (size_t i = 0; i < kChunk; i += kSize) Store(to + i, Load(from + i));
}

// Copies kChunk bytes from `from` to `to`; returns a mask with bit i set
// where bytes i to i+2 are "@@&", looking at the two bytes after the chunk
// too (kChunk + kSize bytes must be there).
inline std::uint64_t CopyChunkStarts(const char* from, char* to) {
  const __m128i at = _mm_set1_epi8('@');
  const __m128i amp = _mm_set1_epi8('&');
  std::uint64_t ats = 0;
  std::uint64_t amps = 0;
  for (size_t i = 0; i < kChunk; i += kSize) {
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
struct Patterns {
  std::array<std::array<char, kSize>, 2> bytes{};
  constexpr Patterns() {
    for (size_t i = 0; i < kRefToken.size(); ++i) bytes[0][i] = kRefToken[i];
    for (size_t i = 0; i < kNameToken.size(); ++i) bytes[1][i] = kNameToken[i];
    bytes[0][kRefToken.size()] = '@';
    bytes[1][kNameToken.size()] = '@';
  }
};
alignas(kSize) inline constexpr Patterns kPatterns{};
static_assert(kNameToken.size() == 13 && kRefToken.size() == 12 && kNameToken[7] == 'n' &&
              kRefToken[7] == 'r');
// The replacements, each padded to a block to be stored whole: ref, name.
alignas(kSize) inline constexpr char kReplacements[2][kSize] = {
    {'@', '&', 'r', 'e', 'f', '@'}, {'@', '&', 'n', 'a', 'm', 'e', '@'}};
static_assert(kRefReplacement == std::string_view(kReplacements[0]) &&
              kNameReplacement == std::string_view(kReplacements[1]));

// Where the kSize bytes at `at` are a name or ref token followed by neither
// '@' nor '&' (which settles both rewrites alone, and holds no "@@&" but
// its first), stores the replacement at `to` (a whole block), advances
// `to` past it and returns the token's length; returns 0 otherwise. Name
// and ref come in no order: which one it can be is looked up rather than
// branched on, so that the only branch is on whether it is one at all.
inline size_t ReplaceToken(const char* at, char*& to) {
  const auto n = static_cast<size_t>(at[7] == 'n');  // 1: name, 0: ref
  const size_t length = kRefToken.size() + n;
  const __m128i block = Load(at);
  const std::uint64_t same = Equal(block, Load(kPatterns.bytes[n].data()));
  const std::uint64_t amp = Equal(block, _mm_set1_epi8('&')) & (std::uint64_t{1} << length);
  // All of the token's bytes, and neither '@' nor '&' after it.
  const std::uint64_t token = (std::uint64_t{1} << length) - 1;
  if (((same | amp) & (token << 1 | 1)) != token) return 0;
  Store(to, _mm_load_si128(reinterpret_cast<const __m128i*>(kReplacements[n])));
  to += kRefReplacement.size() + n;
  return length;
}

}  // namespace line_blocks
#endif

// Line sink that writes each page line as an SRC line: the prefix, the line
// with the name token and then the ref token rewritten, and CR LF.
//
// The two rewrites are applied in one scan from '@' to '@'. Where the bytes
// around an '@' settle the result of both rewrites at once (text, a whole
// token followed by a byte that cannot extend a match), the scan writes it
// directly. Anything else (clusters of '@', a token cut by the end of a
// piece) goes through the two rewrites one after the other, StreamReplacer
// feeding StreamReplacer, until neither holds bytes back; then the scan goes
// on. Both ways give exactly the bytes of the two rewrites done in turn on
// the whole line. Text without '@' is passed on as it comes; from the first
// '@' of a piece on, the scan copies 64- and 16-byte blocks into a staging
// buffer where SSE2 is there, so that a token costs a few instructions
// rather than calls to search, compare and copy, and no branch on whether
// it is a name or a ref token (they come in no order, so such a branch
// would be mispredicted half the time).
template <class Out>
class PageLineWriter {
 public:
  explicit PageLineWriter(Out& out) : out_(out), middle_{*this} {}

  void piece(std::string_view bytes) {
    startLine();
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (!atRest()) p = settle(p, end);
    rewrite(p, end);
  }

  void end() {
    startLine();
    name_.finish(middle_);
    ref_.finish(out_);
    out_.write(kLineEnd);
    started_ = false;
  }

 private:
  static_assert(kNameToken.starts_with("@@&amp;") && kRefToken.starts_with("@@&amp;"));
  static_assert(kNameToken.size() == 13 && kRefToken.size() == 12);

  // Passes the name rewrite's output on to the ref rewrite.
  struct Middle {
    PageLineWriter& self;
    void write(std::string_view bytes) { self.ref_.feed(bytes, self.out_); }
  };

  // True when neither rewrite holds bytes back: the rest of the line then
  // rewrites independently of what came before.
  bool atRest() const { return name_.idle() && ref_.idle(); }

  static bool Matches(const char* at, std::string_view token) {
    return std::memcmp(at, token.data(), token.size()) == 0;
  }

  // What the bytes from an '@' become, as far as they settle both rewrites
  // by themselves. `room` counts the bytes from the '@' to the end of the
  // piece.
  enum class AtSign {
    kText1,  // the '@' is text
    kText2,  // "@@" is text
    kName,   // a name token, replaced
    kRef,    // a ref token, replaced
    kOther,  // only the two rewrites in turn can tell
  };
  static AtSign Classify(const char* at, size_t room) {
    // An '@' not followed by another, or "@@" followed by neither '@' nor
    // '&', starts no match of either rewrite and ends none.
    if (room >= 2 && at[1] != '@') return AtSign::kText1;
    if (room >= 3 && at[2] != '@' && at[2] != '&') return AtSign::kText2;
    // A name token not followed by '@': its replacement ends in an '@' that
    // could only start a ref token with another '@' after it.
    if (room > kNameToken.size() && Matches(at, kNameToken) && at[kNameToken.size()] != '@') {
      return AtSign::kName;
    }
    // A ref token followed by neither '@' nor '&': no name token can start
    // in its last two bytes, so it reaches the ref rewrite whole.
    if (room > kRefToken.size() && Matches(at, kRefToken) && at[kRefToken.size()] != '@' &&
        at[kRefToken.size()] != '&') {
      return AtSign::kRef;
    }
    return AtSign::kOther;
  }

  void write(const char* from, const char* to) {
    if (to > from) out_.write(std::string_view(from, static_cast<size_t>(to - from)));
  }

  // Rewrites [p, end) starting at rest.
  void rewrite(const char* p, const char* const end) {
    const void* first = std::memchr(p, '@', static_cast<size_t>(end - p));
    if (first == nullptr) {  // most text: straight through
      write(p, end);
      return;
    }
    write(p, static_cast<const char*>(first));
    p = static_cast<const char*>(first);
#if ORVENNA_BLOCKS
    p = rewriteBlocks(p, end);
#endif
    rewriteTail(p, end);
  }

  // Rewrites [p, end), going from '@' to '@' with memchr.
  void rewriteTail(const char* p, const char* const end) {
    const char* done = p;  // bytes before it are written
    while (p < end) {
      const void* hit = std::memchr(p, '@', static_cast<size_t>(end - p));
      if (hit == nullptr) break;
      const char* const at = static_cast<const char*>(hit);
      switch (Classify(at, static_cast<size_t>(end - at))) {
        case AtSign::kText1:
          p = at + 1;
          continue;
        case AtSign::kText2:
          p = at + 2;
          continue;
        case AtSign::kName:
          write(done, at);
          out_.write(kNameReplacement);
          done = p = at + kNameToken.size();
          continue;
        case AtSign::kRef:
          write(done, at);
          out_.write(kRefReplacement);
          done = p = at + kRefToken.size();
          continue;
        case AtSign::kOther:
          write(done, at);
          done = p = settle(at, end);
          continue;
      }
    }
    write(done, end);
  }

#if ORVENNA_BLOCKS
  // Rewrites [p, end) while at least a block of bytes is left, and returns
  // where it stopped. Each step copies whole blocks to a staging buffer and
  // looks for '@' in them; the staged bytes up to what an '@' starts are
  // kept, the rest is overwritten by the next step.
  const char* rewriteBlocks(const char* p, const char* const end) {
    using namespace line_blocks;
    std::array<char, 8192> stage;  // written before read
    char* o = stage.data();
    // Chunks while there are two left. The places of "@@&" in a chunk are
    // where its tokens may start, all known at once, so that finding the
    // next does not wait for the last one to be read. Any other '@' is
    // text: every match of either rewrite holds a "@@&" of the page, and
    // where the bytes around a token could take part in a match, it is not
    // plainly a name or ref token and goes the way of one '@' at a time.
    // The staging buffer keeps room for three chunks.
    char* const chunkFull = stage.data() + stage.size() - 3 * kChunk;
    while (static_cast<size_t>(end - p) >= 2 * kChunk) {
      if (o > chunkFull) {
        write(stage.data(), o);
        o = stage.data();
      }
      std::uint64_t starts = CopyChunkStarts(p, o);
      const char* done = p;  // bytes before it are rewritten
      for (; starts != 0; starts &= starts - 1) {
        const char* const at = p + std::countr_zero(starts);
        CopyChunk(done, o);  // the text up to the token, and more
        o += at - done;
        const size_t token = ReplaceToken(at, o);
        if (token == 0) {
          done = rewriteAt(at, end, o, stage.data());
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
    // Then blocks while there is one left. The staging buffer keeps room
    // for a block and a replacement.
    char* const full = stage.data() + stage.size() - 2 * kSize;
    while (static_cast<size_t>(end - p) >= kSize) {
      if (o > full) {
        write(stage.data(), o);
        o = stage.data();
      }
      // A block without '@' moves on by a constant, so that the next load
      // does not wait for this one's search.
      const std::uint64_t ats = CopyAts(p, o);
      if (ats == 0) {
        p += kSize;
        o += kSize;
        continue;
      }
      const auto k = static_cast<size_t>(std::countr_zero(ats));
      p += k;
      o += k;
      const size_t token = static_cast<size_t>(end - p) >= kSize ? ReplaceToken(p, o) : 0;
      p = token != 0 ? p + token : rewriteAt(p, end, o, stage.data());
    }
    write(stage.data(), o);
    return p;
  }

  // Rewrites what the '@' at p becomes, where the staging buffer holds
  // that '@' at o already and has room for a block after it; returns where
  // to go on.
  const char* rewriteAt(const char* p, const char* const end, char*& o, char* stage) {
    switch (Classify(p, static_cast<size_t>(end - p))) {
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
    write(stage, o);
    o = stage;
    return settle(p, end);  // at rest again, or at the end
  }
#endif

  // Feeds [p, end) through the two rewrites in turn, a few bytes at a time,
  // until they are at rest again; returns where that is (or end).
  const char* settle(const char* p, const char* const end) {
    constexpr size_t kStep = 16;
    while (p < end) {
      const size_t take = std::min(kStep, static_cast<size_t>(end - p));
      name_.feed(std::string_view(p, take), middle_);
      p += take;
      if (atRest()) break;
    }
    return p;
  }

  void startLine() {
    if (!started_) out_.write(modKernel::strWrFilePrefix);
    started_ = true;
  }

  Out& out_;
  Middle middle_;
  StreamReplacer name_{kNameToken, kNameReplacement};
  StreamReplacer ref_{kRefToken, kRefReplacement};
  bool started_ = false;
};

// Line sink that writes each SRC line back as a page line: the prefix is
// dropped where the line starts with it; every other line is copied whole.
template <class Out>
class PrefixStripper {
 public:
  explicit PrefixStripper(Out& out) : out_(out) {}

  void piece(std::string_view bytes) {
    if (!decided_) {
      const size_t want = modKernel::strWrFilePrefix.size() - headLen_;
      const size_t take = bytes.size() < want ? bytes.size() : want;
      std::memcpy(head_.data() + headLen_, bytes.data(), take);
      headLen_ += take;
      bytes.remove_prefix(take);
      if (headLen_ < modKernel::strWrFilePrefix.size()) return;
      decided_ = true;
      if (std::string_view(head_.data(), headLen_) != modKernel::strWrFilePrefix) {
        out_.write(std::string_view(head_.data(), headLen_));
      }
    }
    if (!bytes.empty()) out_.write(bytes);
  }

  void end() {
    if (!decided_) out_.write(std::string_view(head_.data(), headLen_));
    out_.write(kLineEnd);
    decided_ = false;
    headLen_ = 0;
  }

 private:
  Out& out_;
  std::array<char, modKernel::strWrFilePrefix.size()> head_{};
  size_t headLen_ = 0;
  bool decided_ = false;
};

}  // namespace orvenna
