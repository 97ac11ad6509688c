// Output files: compared with the file they would replace, written only
// from the first difference, and exact after a return to a mark.

#include "output_file.h"

#include <gtest/gtest.h>

#include "fault_env.h"
#include "same_bytes.h"
#include "test_support.h"

namespace orvenna {
namespace {

using testing::FaultEnv;
using testing::ListNames;
using testing::Op;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Writes `pieces` into a ReplacedFile for `path`, with a mark before the
// piece at `markAt` and a return to it after the piece at `backAfter`.
struct Writing {
  std::vector<std::string> pieces;
  int markAt = -1;
  int backAfter = -1;
};

Outcome Write(Env& env, const std::string& path, const Writing& w) {
  IoBuffers buffers;
  ReplacedFile out(env, path, "SRC file", buffers);
  EXPECT_FALSE(out.open());
  std::uint64_t mark = 0;
  for (int i = 0; i < static_cast<int>(w.pieces.size()); ++i) {
    if (i == w.markAt) mark = out.mark();
    out.write(w.pieces[static_cast<size_t>(i)]);
    if (i == w.backAfter) out.rollback(mark);
  }
  Outcome outcome{};
  const Failure failure = out.commit(outcome);
  EXPECT_FALSE(failure) << failure.what << ": " << failure.reason;
  return outcome;
}

TEST(ReplacedFile, WritesFromTheFirstDifferenceOnlyAndExactlyTheNewBytes) {
  const std::string big(600 * 1024, 'b');  // more than one buffer: compared in blocks
  const struct {
    const char* name;
    std::string existing;  // "\x01" for none
    Writing writing;
    std::string result;
    bool written;
  } cases[] = {
      {"same", "abc", {{"a", "bc"}}, "abc", false},
      {"same, big", big + "x", {{big, "x"}}, big + "x", false},
      {"new file", "\x01", {{"abc"}}, "abc", true},
      {"empty new file", "\x01", {{}}, "", true},
      {"longer", "abc", {{"abcd"}}, "abcd", true},
      {"shorter", "abcd", {{"abc"}}, "abc", true},
      {"differs late in a big file", big + "x", {{big, "y"}}, big + "y", true},
      {"differs early in a big file", "a" + big, {{"b", big}}, "b" + big, true},
      {"back to the mark, then the same", "abc", {{"a", "zzz", "bc"}, 1, 1}, "abc", false},
      {"back over a flushed difference, then the same",
       "a" + big + "c",
       {{"a", big + "DIFFERENT" + big, "x", big + "c"}, 1, 2},
       "a" + big + "c",
       false},
      {"back over a flushed difference, then another",
       "a" + big + "c",
       {{"a", big + "DIFFERENT" + big, big + "d"}, 1, 1},
       "a" + big + "d",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "A.SRC";
    if (c.existing != "\x01") WriteFile(path, c.existing);
    FaultEnv env;
    const Outcome outcome = Write(env, path, c.writing);
    EXPECT_EQ(outcome, c.written ? Outcome::kWritten : Outcome::kUnchanged);
    EXPECT_TRUE(testing::SameBytes(ReadFile(path), c.result));
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"A.SRC"});
    if (!c.written) {
      EXPECT_EQ(env.count(Op::kReplace), 0);
    }
  }
}

TEST(ReplacedFile, MatchingBytesAreNeverWrittenTwice) {
  TempDir dir;
  const std::string path = dir / "A.SRC";
  const std::string head(1 << 20, 'h');
  WriteFile(path, head + "old tail");
  FaultEnv env;
  ASSERT_EQ(Write(env, path, {{head, "new tail"}}), Outcome::kWritten);
  // The matching head is copied once, then the new tail follows.
  EXPECT_EQ(env.bytesWritten(), head.size() + 8);
  EXPECT_TRUE(testing::SameBytes(ReadFile(path), head + "new tail"));
}

TEST(CheckedFile, TellsHowAndWhereTheBytesDifferAndWritesNothing) {
  const std::string big(300 * 1024, 'b');  // more than one block
  const struct {
    std::string existing;  // "\x01" for none
    std::string bytes;
    Outcome outcome;
    std::uint64_t line;  // of the first difference
    bool lineEndsOnly;
  } cases[] = {
      {"abc", "abc", Outcome::kUnchanged, 0, false},
      {"", "", Outcome::kUnchanged, 0, false},
      {"\x01", "abc", Outcome::kMissing, 0, false},
      {"a\r\nb\r\nc\r\n", "a\r\nb\r\nx\r\n", Outcome::kStale, 3, false},
      {"abc", "ab", Outcome::kStale, 1, false},
      {"ab\r\n", "ab\r\n\r\n", Outcome::kStale, 2, false},
      // A checkout that turned CR LF into LF, or the other way round.
      {"a\nb\n", "a\r\nb\r\n", Outcome::kStale, 1, true},
      {"a\r\nb\r\n", "a\nb\n", Outcome::kStale, 1, true},
      {"a\r\nb\r\n", "a\r\nb\n", Outcome::kStale, 2, true},
      {"x\n" + big + "\n" + big + "\n", "x\r\n" + big + "\r\n" + big + "\r\n", Outcome::kStale, 1,
       true},
      {"x\n" + big + "\n" + big + "\n", "x\r\n" + big + "\r\n" + big + "\r\ny", Outcome::kStale, 1,
       false},
      {"a\nb\n", "a\r\nc\r\n", Outcome::kStale, 1, false},
      // An old file whose last line ends in LF CR: counting the lines before
      // the difference must not disturb what is left to compare after it.
      {"l1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7\n\r", "l1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7\r\n",
       Outcome::kStale, 7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.existing.substr(0, 12)) + " / " +
                 ::testing::PrintToString(c.bytes.substr(0, 12)));
    TempDir dir;
    const std::string path = dir / "A.SRC";
    if (c.existing != "\x01") WriteFile(path, c.existing);
    FaultEnv env;
    IoBuffers buffers;
    CheckedFile out(env, path, "SRC file", buffers);
    ASSERT_FALSE(out.open());
    out.write(c.bytes);
    FileResult result;
    ASSERT_FALSE(out.finish(result));
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.differingLine, c.line);
    EXPECT_EQ(result.lineEndsOnly, c.lineEndsOnly);
    EXPECT_EQ(env.count(Op::kCreate), 0);
  }
}

TEST(ReplacedFile, AReadOnlyFileThatWouldChangeIsKept) {
  TempDir dir;
  const std::string path = dir / "A.SRC";
  for (const bool changes : {false, true}) {
    WriteFile(path, "old");
    testing::SetReadOnly(path, true);
    IoBuffers buffers;
    ReplacedFile out(DefaultEnv(), path, "SRC file", buffers);
    ASSERT_FALSE(out.open());
    out.write(changes ? "new" : "old");
    Outcome outcome{};
    const Failure failure = out.commit(outcome);
    if (changes) {
      EXPECT_EQ(failure.what, "cannot replace SRC file");
      EXPECT_EQ(failure.reason, "the SRC file is read-only");
      EXPECT_EQ(failure.path, path);
    } else {
      EXPECT_FALSE(failure);
      EXPECT_EQ(outcome, Outcome::kUnchanged);
    }
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"A.SRC"});
    testing::SetReadOnly(path, false);
  }
}

// The decisions taken on a failure (a page gone since the listing is left
// out; a folder that refuses new files is said once) rest on what was being
// done and the code, never on the words: each failure, made by the real
// code, is decided the same with its words changed, and with the words of
// a failure that is decided the other way.
TEST(FailureDecisions, RestOnTheOperationAndCodeNotOnTheWords) {
  TempDir dir;
  WriteFile(dir / "A.htm", "a page\n");
  struct Case {
    const char* what;
    Op op;
    ErrorCode code;
    bool write;  // the failure of writing an SRC file, else of reading a page
    bool notThereWhenOpened;
    bool newFileRefused;
  };
  const Case cases[] = {
      {"page gone when opened", Op::kOpen, ErrorCode::kNotFound, false, true, false},
      {"page gone while read", Op::kRead, ErrorCode::kNotFound, false, false, false},
      {"page not readable", Op::kOpen, ErrorCode::kAccessDenied, false, false, false},
      {"new file refused", Op::kCreate, ErrorCode::kAccessDenied, true, false, true},
      {"new file failed otherwise", Op::kCreate, ErrorCode::kOther, true, false, false},
      {"replacing refused", Op::kReplace, ErrorCode::kAccessDenied, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultEnv env;
    env.failNth(c.op, 1, c.code);
    Failure failure;
    if (c.write) {
      failure = WriteWholeFile(env, dir / "A.SRC", "SRC file", "new");
    } else {
      struct {
        void piece(std::string_view) {}
        void end() {}
      } lines;
      std::vector<char> buffer(16);
      failure = ReadLines(env, dir / "A.htm", "page", lines, buffer);
    }
    ASSERT_TRUE(failure);
    for (const char* words : {"", "cannot open page", "cannot create SRC file", "reworded"}) {
      Failure planted = failure;
      if (*words != '\0') planted.what = words;
      EXPECT_EQ(NotThereWhenOpened(planted), c.notThereWhenOpened) << planted.what;
      EXPECT_EQ(NewFileRefused(planted), c.newFileRefused) << planted.what;
    }
  }
}

}  // namespace
}  // namespace orvenna
