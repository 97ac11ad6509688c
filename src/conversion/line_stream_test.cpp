#include "line_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "feed_in_pieces.h"
#include "reference_transform.h"
#include "same_bytes.h"

namespace orvenna {
namespace {

constexpr std::string_view kPrefix = modKernel::strWrFilePrefix;

using testing::FeedInPieces;
using testing::StringOut;

// Every way the page line writer can go; each must give the same bytes.
constexpr LinePath kPaths[] = {
    LinePath::kPlain,
    LinePath::kScan,
#if ORVENNA_BLOCKS
    LinePath::kBlocks,
#endif
};

const char* NameOf(LinePath path) {
  switch (path) {
    case LinePath::kPlain:
      return "plain path";
    case LinePath::kScan:
      return "scan path";
    case LinePath::kBlocks:
      return "block path";
  }
  return "?";
}

template <LinePath kPath>
std::string ToSrcLinesBy(std::string_view page, const std::vector<size_t>& sizes) {
  StringOut out;
  PageLineWriter<StringOut, kPath> writer(out);
  FeedInPieces(page, sizes, writer);
  return out.text;
}

std::string ToSrcLines(std::string_view page, const std::vector<size_t>& sizes = {1 << 20},
                       LinePath path = kFastestLinePath) {
  switch (path) {
    case LinePath::kPlain:
      return ToSrcLinesBy<LinePath::kPlain>(page, sizes);
    case LinePath::kScan:
      return ToSrcLinesBy<LinePath::kScan>(page, sizes);
    case LinePath::kBlocks:
#if ORVENNA_BLOCKS
      return ToSrcLinesBy<LinePath::kBlocks>(page, sizes);
#else
      break;
#endif
  }
  ADD_FAILURE() << NameOf(path) << " is not built here";
  return {};
}

std::string ToPageLines(std::string_view src, const std::vector<size_t>& sizes = {1 << 20}) {
  StringOut out;
  PrefixStripper<StringOut> stripper(out);
  FeedInPieces(src, sizes, stripper);
  return out.text;
}

using testing::ReferenceSrcLines;

TEST(LineSplitter, EndsLinesAtCrLfCrOrLf) {
  const struct {
    std::string_view page;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},        // no final terminator
      {"a\n\rb", {"a", "", "b"}},            // LF then CR: two terminators
      {"a\r\r\nb\n\n", {"a", "", "b", ""}},  // mixed
      {"\r\n", {""}},
      {"", {}},  // empty page: no line at all
      {"x", {"x"}},
  };
  for (const auto& c : cases) {
    for (const size_t piece : {1, 2, 3, 100}) {
      std::string expected;
      for (const auto& line : c.lines) expected += std::string(kPrefix) + line + "\r\n";
      EXPECT_EQ(ToSrcLines(c.page, {piece}), expected) << c.page << " in pieces of " << piece;
    }
  }
}

TEST(PageLineWriter, RewritesNameThenRefTokens) {
  const struct {
    std::string_view line, written;
  } cases[] = {
      {"", ""},
      {"x@@&amp;name@@y@@&amp;name@@", "x@&name@y@&name@"},
      {"@@&amp;ref@@ and @@&amp;name@@", "@&ref@ and @&name@"},
      // The ref rewrite sees the result of the name rewrite, so a ref token
      // can be completed by the text that the name rewrite put in.
      {"@@&amp;ref@@@&amp;name@@", "@&ref@&name@"},
      {"@@&amp;name@@@&amp;ref@@", "@&name@&ref@"},
      // No rescan: the text put in never forms a new token.
      {"@@&amp;na@@&amp;name@@me@@", "@@&amp;na@&name@me@@"},
      {"@@@&amp;name@@@", "@@&name@@"},
      {"@@&AMP;NAME@@ @@&amp;name@", "@@&AMP;NAME@@ @@&amp;name@"},  // case matters
      {"@@&amp;name@@@@&amp;name@@", "@&name@@&name@"},
      {std::string_view("\0\xff\x80@", 4), std::string_view("\0\xff\x80@", 4)},
      {kPrefix, kPrefix},  // a prefixed line gets a second prefix
      // Tokens next to each other and to other '@': the name rewrite's
      // output can start, end or hold the ref token that the ref rewrite
      // then replaces.
      {"@@&amp;name@@ x", "@&name@ x"},
      {"@@&amp;ref@@ x", "@&ref@ x"},
      {"@@&amp;name@@@&amp;ref@@@&amp;name@@", "@&name@&ref@&name@"},
      {"@@&amp;ref@@&amp;name@@", "@@&amp;ref@&name@"},  // the name token takes the ref's "@@"
      {"@@&amp;name@@&amp;ref@@", "@&name@&amp;ref@@"},
      {"@@&amp;name@@@&amp;name@@", "@&name@@&amp;name@@"},
      {"@@&amp;ref@@@", "@&ref@@"},
      {"@@@&amp;ref@@", "@@&ref@"},
      {"@@@@&amp;ref@@@@", "@@@&ref@@@"},
      {"@x@@&amp;ref@@", "@x@&ref@"},
      {"@@x@@&amp;name@@", "@@x@&name@"},
      {"@@&lt;@@&amp;ref@@", "@@&lt;@&ref@"},
      {"@@&amp;nam@@&amp;name@@", "@@&amp;nam@&name@"},
      // Cut tokens stay as they are.
      {"@", "@"},
      {"@@", "@@"},
      {"@@&amp;", "@@&amp;"},
      {"@@&amp;name@", "@@&amp;name@"},
      {"@@&amp;ref@", "@@&amp;ref@"},
  };
  // Also within a long line, where the writer scans in blocks: text without
  // '@' on both sides changes nothing.
  const std::string pad(40, 'x');
  for (const auto& c : cases) {
    for (const std::string& around : {std::string(), pad}) {
      const std::string line = around + std::string(c.line) + around;
      const std::string expected =
          std::string(kPrefix) + around + std::string(c.written) + around + "\r\n";
      for (const size_t piece : {1, 5, 12, 13, 16, 17, 31, 1000}) {
        for (const LinePath path : kPaths) {
          EXPECT_EQ(ToSrcLines(line + "\r\n", {piece}, path), expected)
              << line << " in pieces of " << piece << ", " << NameOf(path);
        }
      }
    }
  }
}

// Any page, cut into any pieces, gives what the whole-string rule gives.
TEST(PageLineWriter, PiecesGiveTheSameBytesAsWholeLines) {
  std::mt19937 random(20261212);
  const std::string_view atoms[] = {"@",
                                    "@@",
                                    "&amp;",
                                    "name",
                                    "ref",
                                    "@@&amp;name@@",
                                    "@@&amp;ref@@",
                                    "x",
                                    "\r",
                                    "\n",
                                    "\r\n",
                                    std::string_view("\0", 1),
                                    "\xe4",
                                    "@@&amp;"};
  for (int round = 0; round < 2000; ++round) {
    std::string page;
    const int atomCount = static_cast<int>(random() % 40);
    for (int i = 0; i < atomCount; ++i) page += atoms[random() % std::size(atoms)];
    std::vector<size_t> sizes;
    for (int i = 0; i < 5; ++i) sizes.push_back(1 + random() % 17);
    const std::string expected = ReferenceSrcLines(page);
    for (const LinePath path : kPaths) {
      ASSERT_EQ(ToSrcLines(page, sizes, path), expected)
          << "page: " << page << ", " << NameOf(path);
    }
  }
}

// Long lines dense with tokens and other '@', and long runs without '@'
// after a token, in small and large pieces.
TEST(PageLineWriter, LongLinesGiveTheSameBytesAsWholeLines) {
  std::mt19937 random(777);
  const std::string_view atoms[] = {"@@&amp;name@@", "@@&amp;ref@@", "@@&amp;", "@", "@@", " ",
                                    "pump ",         "&amp;"};
  const std::string longText(20000, 'y');
  for (int round = 0; round < 300; ++round) {
    // Lines of about 10 atoms or about 2000.
    const unsigned lineBreakEvery = round % 2 == 0 ? 10 : 2000;
    std::string page;
    const int atomCount = static_cast<int>(random() % 6000);
    for (int i = 0; i < atomCount; ++i) {
      if (random() % lineBreakEvery == 0) page += "\r\n";
      page += random() % 500 == 0 ? std::string_view(longText) : atoms[random() % std::size(atoms)];
    }
    const std::string expected = ReferenceSrcLines(page);
    for (const std::vector<size_t>& sizes :
         {std::vector<size_t>{}, {1 + random() % 300, 1 + random() % 40, 1 + random() % 5000}}) {
      for (const LinePath path : kPaths) {
        ASSERT_TRUE(testing::SameBytes(ToSrcLines(page, sizes, path), expected))
            << "round " << round << ", " << NameOf(path);
      }
    }
  }
}

// Tokens next to each other, to '@' and to '&', at every place across the
// 64-byte steps in which long lines are looked at, whole and in pieces.
TEST(PageLineWriter, TokensAtEveryPlaceOfALongLine) {
  const std::string_view snippets[] = {
      "@@&amp;name@@&amp;ref@@",
      "@@&amp;name@@@&amp;ref@@",
      "@@&amp;ref@@&amp;name@@",
      "@@&amp;ref@@@",
      "@@@&amp;name@@",
      "@@&amp;name@@@@",
      "x@@&amp;nam y",
      "a@b @@ c",
      "@@&amp;ref@@ @@&amp;name@@ @",
      "@@&amp;name@@&x @@&amp;ref@@",  // a token taken the slow way, then another
  };
  const std::string filler(300, 'y');
  for (const std::string_view snippet : snippets) {
    for (size_t at = 0; at <= 140; ++at) {
      // The text '@' first: the line is looked at from its first '@' on.
      std::string page = "@ " + filler.substr(0, at);
      page += snippet;
      page += filler;
      page += "\r\n";
      page += page;  // a second line, after the first
      const std::string expected = ReferenceSrcLines(page);
      for (const std::vector<size_t>& sizes :
           {std::vector<size_t>{}, {1}, {13}, {64}, {129}, {200, 7}}) {
        for (const LinePath path : kPaths) {
          ASSERT_EQ(ToSrcLines(page, sizes, path), expected)
              << snippet << " at " << at << ", first piece " << (sizes.empty() ? 0 : sizes[0])
              << ", " << NameOf(path);
        }
      }
    }
  }
}

// Long lines of tokens and '@' that each settle by themselves, in large
// pieces: many kilobytes of output are made between two writes.
TEST(PageLineWriter, LongStretchesOfPlainTokens) {
  std::mt19937 random(99);
  const std::string_view atoms[] = {"@@&amp;name@@ ", "@@&amp;ref@@x",   "@ ", "@@y",
                                    "pump ",          "<td>&quot;</td> "};
  std::string page;
  for (int line = 0; line < 3; ++line) {
    for (int i = 0; i < 5000; ++i) page += atoms[random() % std::size(atoms)];
    page += "\r\n";
  }
  const std::string expected = ReferenceSrcLines(page);
  for (const std::vector<size_t>& sizes : {std::vector<size_t>{}, {4096}, {40000, 4000}, {129}}) {
    for (const LinePath path : kPaths) {
      ASSERT_EQ(ToSrcLines(page, sizes, path), expected)
          << "first piece " << (sizes.empty() ? 0 : sizes[0]) << ", " << NameOf(path);
    }
  }
}

TEST(PrefixStripper, DropsThePrefixOnlyAtTheStartOfALine) {
  const std::string p(kPrefix);
  const struct {
    std::string src, page;
  } cases[] = {
      {p + "text\r\n", "text\r\n"},
      {p + "\r\n", "\r\n"},
      {p + p + "x\r\n", p + "x\r\n"},
      {"ab" + p + "x\r\n", "ab" + p + "x\r\n"},  // prefix inside: line kept whole
      {p.substr(0, 31) + "\r\n", p.substr(0, 31) + "\r\n"},
      {"; ===\n$endif\r;\r\n", "; ===\r\n$endif\r\n;\r\n"},
      {p + "last", "last\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    for (const size_t piece : {1, 7, 31, 32, 33, 1000}) {
      EXPECT_EQ(ToPageLines(c.src, {piece}), c.page) << c.src << " in pieces of " << piece;
    }
  }
}

TEST(PrefixStripper, UndoesThePageLineWriter) {
  const std::string page = "a\r\n@@&amp;ref@@\n\r\n" + std::string(kPrefix) + "x\rlast";
  EXPECT_EQ(ToPageLines(ToSrcLines(page, {3}), {5}),
            "a\r\n@&ref@\r\n\r\n" + std::string(kPrefix) + "x\r\nlast\r\n");
}

}  // namespace
}  // namespace orvenna
