#pragma once
// Streaming line transforms. Pages and SRC files pass through in bounded
// pieces: no line is ever held whole, however long it is.
//
// A byte sink is any type with `void write(std::string_view)`.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <string_view>

#include "placeholder_scan.h"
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

// How a PageLineWriter goes through the bytes of a line. Every path writes
// the same bytes; the faster ones only where they are sure to.
enum class LinePath {
  kPlain,   // every byte through the two rewrites in turn, as the rules read
  kScan,    // '@' to '@' with memchr wherever that settles the rewrites alone
  kBlocks,  // as kScan, 64 and 16 bytes at a time (only where ORVENNA_BLOCKS)
};
inline constexpr LinePath kFastestLinePath = ORVENNA_BLOCKS ? LinePath::kBlocks : LinePath::kScan;

// Line sink that writes each page line as an SRC line:
//   1. the prefix (strWrFilePrefix);
//   2. the line with every name token rewritten, and then every ref token
//      rewritten in the result; each rewrite goes left to right, takes
//      matches that do not overlap and never looks again at what it put in;
//   3. CR LF.
// A line comes in any number of pieces, and the bytes are those of the whole
// line: a token cut between two pieces is rewritten like any other.
//
// The plain path keeps these rules as they read: `name_` rewrites the
// pieces and passes what it makes on to `ref_`, each holding back the bytes
// that may yet become its token. The fast paths (placeholder_scan.h) take
// over wherever neither rewrite holds bytes back, and hand back to the plain
// path at the first '@' whose result they cannot settle alone, until the two
// rewrites hold nothing back again. Tests compare every path with a reference
// spelled out apart from this code.
template <class Out, LinePath kPath = kFastestLinePath>
class PageLineWriter {
 public:
  explicit PageLineWriter(Out& out) : out_(out) {}
  // A writer holds the unfinished part of a line: a copy would write it twice.
  PageLineWriter(const PageLineWriter&) = delete;
  PageLineWriter& operator=(const PageLineWriter&) = delete;

  // Bytes of the current line (none of its terminator).
  void piece(std::string_view bytes) {
    startLine();
    if constexpr (kPath == LinePath::kPlain) {
      rewrite(bytes);
    } else {
      if (atRest()) {  // mostly, and mostly the fast path then takes it all
        const size_t taken = rewriteSettled(bytes);
        if (taken == bytes.size()) return;
        bytes.remove_prefix(taken);
      }
      alternate(bytes);
    }
  }

  // The end of the current line: what the rewrites hold back was no token.
  void end() {
    startLine();
    Middle middle{ref_, out_};
    name_.finish(middle);
    ref_.finish(out_);
    out_.write(kLineEnd);
    started_ = false;
  }

 private:
  // Passes the name rewrite's output on to the ref rewrite.
  struct Middle {
    StreamReplacer& ref;
    Out& out;
    void write(std::string_view bytes) { ref.feed(bytes, out); }
  };

  void startLine() {
    if (!started_) out_.write(modKernel::strWrFilePrefix);
    started_ = true;
  }

  // The plain path: the name rewrite, then the ref rewrite on its output.
  void rewrite(std::string_view bytes) {
    Middle middle{ref_, out_};
    name_.feed(bytes, middle);
  }

  // True when neither rewrite holds bytes back: the rest of the line then
  // rewrites independently of what came before.
  bool atRest() const { return name_.idle() && ref_.idle(); }

  // The fast path, up to an '@' it cannot settle alone (or the end).
  size_t rewriteSettled(std::string_view bytes) {
    return placeholder_scan::RewriteSettled<kPath == LinePath::kBlocks>(bytes, out_);
  }

  // Takes the plain path until the rewrites hold nothing back, then the fast
  // path up to an '@' it cannot settle alone, and so on to the end of the
  // bytes.
  void alternate(std::string_view bytes) {
    while (!bytes.empty()) {
      bytes.remove_prefix(rewriteUntilAtRest(bytes));
      if (!bytes.empty()) bytes.remove_prefix(rewriteSettled(bytes));
    }
  }

  // Takes the plain path a few bytes at a time (a token is shorter than a
  // step) until the rewrites hold nothing back; returns how many bytes it
  // took (all of them if they never come to rest).
  size_t rewriteUntilAtRest(std::string_view bytes) {
    constexpr size_t kStep = 16;
    size_t taken = 0;
    while (taken < bytes.size()) {
      const size_t take = std::min(kStep, bytes.size() - taken);
      rewrite(bytes.substr(taken, take));
      taken += take;
      if (atRest()) break;
    }
    return taken;
  }

  Out& out_;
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
