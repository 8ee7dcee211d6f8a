// Header recognition: the seven header forms, the near-misses around them, and a
// pair that is no header leaving every piece of state as it was.
#include "extractor/recognise_header.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/exact_line.h"

namespace peltrak {
namespace {

using testing::ExactLine;

const std::string kEsc = "\x1B";

struct HeaderCase {
  const char* what;
  std::string prev;
  std::string cur;
  HeaderKind kind;  // kNone: nothing may change
  BlockMode block_mode;
  int multi_volume;
  int name_start;
  int dot_first;
  int dot_last;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << c.what;
}

const HeaderCase kCases[] = {
    // The seven header rows.
    {"[ then !!", "[FOO.LZH\n", "!!abc\n", HeaderKind::kBracket, BlockMode::kBracket, 0, 4, 5, 12},
    {"[ then ##", "[\n", "##\n", HeaderKind::kBracket, BlockMode::kBracket, 0, 4, 5, 12},
    {"<<< then !!", "<<< FOO.LZH\n", "!!\n", HeaderKind::kAngle, BlockMode::kAngle, 0, 4, 5, 12},
    {"<<< then ## is single volume", "<<< FOO.LZH\n", "##x\n", HeaderKind::kAngle,
     BlockMode::kAngle, 0, 4, 5, 12},
    {"ESC then !!", kEsc + "[0m FOO.LZH\n", "!!\n", HeaderKind::kEscape, BlockMode::kBracket, 0, 5,
     6, 13},
    {"ESC then ##", kEsc, "##", HeaderKind::kEscape, BlockMode::kBracket, 0, 5, 6, 13},
    {"<<< then === is a volume", "<<< FOO.LZH\n", "===\n", HeaderKind::kAngle, BlockMode::kAngle, 1,
     4, 5, 12},
    {"<<< exactly, then === exactly", "<<< ", "===", HeaderKind::kAngle, BlockMode::kAngle, 1, 4, 5,
     12},
    // Only the first two (three) characters of the current line count.
    {"sixty '!'", "<<< X.LZH\n", std::string(60, '!') + "\n", HeaderKind::kAngle, BlockMode::kAngle,
     0, 4, 5, 12},
    {"!! then anything", "[X.LZH\n", "!!\x1B\xA1\n", HeaderKind::kBracket, BlockMode::kBracket, 0,
     4, 5, 12},
    {"==== is ===", "<<< X.LZH\n", "====\n", HeaderKind::kAngle, BlockMode::kAngle, 1, 4, 5, 12},
    // Near-misses on the current line.
    {"<<< then ==", "<<< FOO.LZH\n", "==\n", HeaderKind::kNone, BlockMode::kOutside, 0, 0, 0, 0},
    {"<<< then == at the line's end", "<<< FOO.LZH\n", "==", HeaderKind::kNone, BlockMode::kOutside,
     0, 0, 0, 0},
    {"<<< then a single !", "<<< FOO.LZH\n", "!\n", HeaderKind::kNone, BlockMode::kOutside, 0, 0, 0,
     0},
    {"<<< then ! at the line's end", "<<< FOO.LZH\n", "!", HeaderKind::kNone, BlockMode::kOutside,
     0, 0, 0, 0},
    {"!# on a [ line", "[x\n", "!#\n", HeaderKind::kNone, BlockMode::kOutside, 0, 0, 0, 0},
    {"<<< then #!", "<<< FOO.LZH\n", "#!\n", HeaderKind::kNone, BlockMode::kOutside, 0, 0, 0, 0},
    {"<<< then an empty line", "<<< FOO.LZH\n", "", HeaderKind::kNone, BlockMode::kOutside, 0, 0, 0,
     0},
    {"<<< then a blank and !!", "<<< FOO.LZH\n", " !!\n", HeaderKind::kNone, BlockMode::kOutside, 0,
     0, 0, 0},
    {"[ then ===", "[FOO.LZH\n", "===\n", HeaderKind::kNone, BlockMode::kOutside, 0, 0, 0, 0},
    {"ESC then ===", kEsc + "    FOO.LZH\n", "===\n", HeaderKind::kNone, BlockMode::kOutside, 0, 0,
     0, 0},
    // Near-misses on the header line.
    {"<<< and a tab", "<<<\tFOO.LZH\n", "!!\n", HeaderKind::kNone, BlockMode::kOutside, 0, 0, 0, 0},
    {"four <", "<<<<FOO.LZH\n", "!!\n", HeaderKind::kNone, BlockMode::kOutside, 0, 0, 0, 0},
    {"<<< at the line's end", "<<<", "!!\n", HeaderKind::kNone, BlockMode::kOutside, 0, 0, 0, 0},
    {"a blank before <<<", " <<< FOO.LZH\n", "!!\n", HeaderKind::kNone, BlockMode::kOutside, 0, 0,
     0, 0},
    {"a blank before [", " [FOO.LZH\n", "!!\n", HeaderKind::kNone, BlockMode::kOutside, 0, 0, 0, 0},
    {"--- then ===", "---  (1/1)\n", "===\n", HeaderKind::kNone, BlockMode::kOutside, 0, 0, 0, 0},
    {"empty previous line (first iteration)", "", "!!\n", HeaderKind::kNone, BlockMode::kOutside, 0,
     0, 0, 0},
    {"!! then !!", "!!abc\n", "!!def\n", HeaderKind::kNone, BlockMode::kOutside, 0, 0, 0, 0},
};

class RecogniseHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// Judges the case's pair from `run` and `pass` and checks the outcome.
void expect_outcome(const HeaderCase& c, RunState run, PassState pass, const char* start) {
  SCOPED_TRACE(start);
  const RunState run_before = run;
  const PassState pass_before = pass;
  ExactLine prev(c.prev), cur(c.cur);
  EXPECT_EQ(recognise_header(prev.view(), cur.view(), run, pass), c.kind);
  if (c.kind == HeaderKind::kNone) {
    EXPECT_EQ(run.ch, run_before.ch);
    EXPECT_EQ(run.block_mode, run_before.block_mode);
    EXPECT_EQ(pass.multi_volume, pass_before.multi_volume);
    EXPECT_EQ(pass.name_start, pass_before.name_start);
    EXPECT_EQ(pass.dot_first, pass_before.dot_first);
    EXPECT_EQ(pass.dot_last, pass_before.dot_last);
    return;
  }
  EXPECT_TRUE(run.ch);
  EXPECT_EQ(run.block_mode, c.block_mode);
  EXPECT_EQ(pass.multi_volume, c.multi_volume);
  EXPECT_EQ(pass.name_start, c.name_start);
  EXPECT_EQ(pass.dot_first, c.dot_first);
  EXPECT_EQ(pass.dot_last, c.dot_last);
}

TEST_P(RecogniseHeaderTest, JudgesThePair) {
  const HeaderCase& c = GetParam();
  // At the start of a pass: nothing found yet, outside a block.
  expect_outcome(c, RunState{}, PassState{}, "fresh pass");

  // Inside an open block after a multi-volume ESC header whose count is pending: a header
  // is recognised all the same and overrides everything; a non-header keeps it all.
  RunState busy_run;
  busy_run.ch = true;
  busy_run.block_mode = BlockMode::kBracket;
  PassState busy_pass;
  busy_pass.multi_volume = 1;
  busy_pass.name_start = 5;
  busy_pass.dot_first = 6;
  busy_pass.dot_last = 13;
  expect_outcome(c, busy_run, busy_pass, "inside a block");

  // After a reported volume count (-1), which only a header changes.
  PassState reported;
  reported.multi_volume = -1;
  expect_outcome(c, RunState{}, reported, "volume count reported");
}

INSTANTIATE_TEST_SUITE_P(Pairs, RecogniseHeaderTest, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace peltrak
