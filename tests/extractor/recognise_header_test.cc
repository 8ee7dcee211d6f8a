// Header recognition: every form of header line with the lines that complete it, the
// near-misses around them, and a pair that is no header leaving every piece of state
// as it was. Where a header puts its file name is told by the name it yields.
#include "extractor/recognise_header.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "extractor/open_ish_file.h"
#include "tests/support/exact_line.h"

namespace peltrak {
namespace {

using testing::ExactLine;

const std::string kEscLine(1, kEsc);
constexpr VolumeState kSingle = VolumeState::kSingle;
constexpr VolumeState kPending = VolumeState::kCountPending;

// A store with no files in it, which names its files by their bytes.
class NoFiles : public IshFileStore {
 public:
  bool exists(const std::string&) override { return false; }
  bool is_protected(const std::string&) override { return false; }
  Result<std::unique_ptr<ByteSink>> open(const std::string&, OpenMode) override {
    return OsError{ErrorKind::kOther, "no files here"};
  }
};

struct HeaderCase {
  const char* what;
  std::string prev;
  std::string cur;
  HeaderKind kind;
  BlockMode block_mode;
  VolumeState volume_state;
  std::string name;  // the ish file the header line names; empty: none
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << c.what;
}

// A header line begins with "[", ESC or "<<< "; the line after it with "!!" or "##" (one
// file) or, after "<<< " only, "===" (a volume). An ESC header's name begins a column later.
const HeaderCase kHeaders[] = {
    {"[ then !!", "[   FOO.LZH\n", "!!abc\n", HeaderKind::kBracket, BlockMode::kBracket, kSingle,
     "FOO.ish"},
    {"[ then ##", "[\n", "##\n", HeaderKind::kBracket, BlockMode::kBracket, kSingle, ""},
    {"<<< then !!", "<<< FOO.LZH\n", "!!\n", HeaderKind::kAngle, BlockMode::kAngle, kSingle,
     "FOO.ish"},
    {"<<< then ## is single volume", "<<< FOO.LZH\n", "##x\n", HeaderKind::kAngle,
     BlockMode::kAngle, kSingle, "FOO.ish"},
    {"ESC then !!", kEscLine + "[0m FOO.LZH\n", "!!\n", HeaderKind::kEscape, BlockMode::kBracket,
     kSingle, "FOO.ish"},
    {"ESC then ##", kEscLine, "##", HeaderKind::kEscape, BlockMode::kBracket, kSingle, ""},
    {"<<< then === is a volume", "<<< FOO.LZH\n", "===\n", HeaderKind::kAngle, BlockMode::kAngle,
     kPending, "FOO.ish"},
    {"<<< exactly, then === exactly", "<<< ", "===", HeaderKind::kAngle, BlockMode::kAngle,
     kPending, ""},
    // Only the first two (three) characters of the current line count.
    {"sixty '!'", "<<< X.LZH\n", std::string(60, '!') + "\n", HeaderKind::kAngle, BlockMode::kAngle,
     kSingle, "X.ish"},
    {"!! then anything", "[   X.LZH\n", "!!\x1B\xA1\n", HeaderKind::kBracket, BlockMode::kBracket,
     kSingle, "X.ish"},
    {"==== is ===", "<<< X.LZH\n", "====\n", HeaderKind::kAngle, BlockMode::kAngle, kPending,
     "X.ish"},
    // The name's columns: at most eight characters before the '.', from the kind's column on.
    {"[: eight characters", "[   ABCDEFGH.LZH\n", "!!\n", HeaderKind::kBracket, BlockMode::kBracket,
     kSingle, "ABCDEFGH.ish"},
    {"[: nine characters", "[   ABCDEFGHI.LZH\n", "!!\n", HeaderKind::kBracket, BlockMode::kBracket,
     kSingle, ""},
    {"[: the name begins in its column", "[  FOO.LZH\n", "!!\n", HeaderKind::kBracket,
     BlockMode::kBracket, kSingle, "OO.ish"},
    {"ESC: eight characters", kEscLine + "[0m ABCDEFGH.LZH\n", "!!\n", HeaderKind::kEscape,
     BlockMode::kBracket, kSingle, "ABCDEFGH.ish"},
    {"ESC: nine characters", kEscLine + "[0m ABCDEFGHI.LZH\n", "!!\n", HeaderKind::kEscape,
     BlockMode::kBracket, kSingle, ""},
    {"ESC: the name begins a column later", kEscLine + "[0mAB.LZH\n", "!!\n", HeaderKind::kEscape,
     BlockMode::kBracket, kSingle, "B.ish"},
    {"<<<: eight characters", "<<< ABCDEFGH.LZH\n", "##\n", HeaderKind::kAngle, BlockMode::kAngle,
     kSingle, "ABCDEFGH.ish"},
    {"<<<: nine characters", "<<< ABCDEFGHI.LZH\n", "===\n", HeaderKind::kAngle, BlockMode::kAngle,
     kPending, ""},
};

// Pairs that are no header.
const std::pair<const char*, std::pair<std::string, std::string>> kNearMisses[] = {
    // On the current line.
    {"<<< then ==", {"<<< FOO.LZH\n", "==\n"}},
    {"<<< then == at the line's end", {"<<< FOO.LZH\n", "=="}},
    {"<<< then a single !", {"<<< FOO.LZH\n", "!\n"}},
    {"<<< then ! at the line's end", {"<<< FOO.LZH\n", "!"}},
    {"!# on a [ line", {"[x\n", "!#\n"}},
    {"<<< then #!", {"<<< FOO.LZH\n", "#!\n"}},
    {"<<< then an empty line", {"<<< FOO.LZH\n", ""}},
    {"<<< then a blank and !!", {"<<< FOO.LZH\n", " !!\n"}},
    {"[ then ===", {"[FOO.LZH\n", "===\n"}},
    {"ESC then ===", {kEscLine + "    FOO.LZH\n", "===\n"}},
    // On the header line.
    {"<<< and a tab", {"<<<\tFOO.LZH\n", "!!\n"}},
    {"four <", {"<<<<FOO.LZH\n", "!!\n"}},
    {"<<< at the line's end", {"<<<", "!!\n"}},
    {"a blank before <<<", {" <<< FOO.LZH\n", "!!\n"}},
    {"a blank before [", {" [FOO.LZH\n", "!!\n"}},
    {"--- then ===", {"---  (1/1)\n", "===\n"}},
    {"empty previous line (first iteration)", {"", "!!\n"}},
    {"!! then !!", {"!!abc\n", "!!def\n"}},
};

// The state of a pass inside an open block, after a multi-volume ESC header whose volume
// count is still to be reported.
void make_busy(RunState& run, PassState& pass) {
  run.found_header = true;
  run.block_mode = BlockMode::kBracket;
  pass.volume_state = VolumeState::kCountPending;
  pass.name_start = 5;
  pass.dot_first = 6;
  pass.dot_last = 13;
}

// The starting states every pair is judged from: a fresh pass, inside a block, and after a
// reported volume count (-1), which only a header changes.
struct Start {
  const char* what;
  RunState run;
  PassState pass;
};
std::vector<Start> starts() {
  std::vector<Start> all(3);
  all[0].what = "fresh pass";
  all[1].what = "inside a block";
  make_busy(all[1].run, all[1].pass);
  all[2].what = "volume count reported";
  all[2].pass.volume_state = VolumeState::kCountReported;
  return all;
}

class RecogniseHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// A header is recognised from any state and overrides it; its name is read where its kind
// says.
TEST_P(RecogniseHeaderTest, SetsTheStateOfItsKind) {
  const HeaderCase& c = GetParam();
  ExactLine prev(c.prev), cur(c.cur);
  for (Start start : starts()) {
    SCOPED_TRACE(start.what);
    EXPECT_EQ(recognise_header(prev.view(), cur.view(), start.run, start.pass), c.kind);
    EXPECT_TRUE(start.run.found_header);
    EXPECT_EQ(start.run.block_mode, c.block_mode);
    EXPECT_EQ(start.pass.volume_state, c.volume_state);
    NoFiles store;
    EXPECT_EQ(form_ish_name(prev.view(), start.pass, store).file, c.name);
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, RecogniseHeaderTest, ::testing::ValuesIn(kHeaders));

TEST(RecogniseHeader, APairThatIsNoHeaderChangesNothing) {
  for (const auto& [what, pair] : kNearMisses) {
    ExactLine prev(pair.first), cur(pair.second);
    for (Start start : starts()) {
      SCOPED_TRACE(std::string(what) + ", " + start.what);
      const Start before = start;
      EXPECT_EQ(recognise_header(prev.view(), cur.view(), start.run, start.pass),
                HeaderKind::kNone);
      EXPECT_EQ(start.run.found_header, before.run.found_header);
      EXPECT_EQ(start.run.block_mode, before.run.block_mode);
      EXPECT_EQ(start.pass.volume_state, before.pass.volume_state);
      EXPECT_EQ(start.pass.name_start, before.pass.name_start);
      EXPECT_EQ(start.pass.dot_first, before.pass.dot_first);
      EXPECT_EQ(start.pass.dot_last, before.pass.dot_last);
    }
  }
}

}  // namespace
}  // namespace peltrak
