// Header recognition: every form of header line with the lines that complete it, the
// near-misses around them, and a pair that is no header leaving every piece of state
// as it was. Where a header puts its file name is told by the name it yields.
#include "extractor/recognise_header.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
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
constexpr HeaderLineRoute kBoth = HeaderLineRoute::kRemainderAndIsh;
constexpr HeaderLineRoute kClassified = HeaderLineRoute::kClassified;

// A store with no files in it, which names its files by their bytes.
class NoFiles : public IshFileStore {
 public:
  bool exists(const std::string&) override { return false; }
  bool is_protected(const std::string&, bool) override { return false; }
  Result<std::unique_ptr<ByteSink>> open(const std::string&, OpenMode, bool) override {
    return OsError{ErrorKind::kOther, "no files here"};
  }
};

struct HeaderCase {
  const char* what;
  std::string prev;
  std::string cur;
  HeaderLineRoute header_line;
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
    {"[ then !!", "[   FOO.LZH\n", "!!abc\n", kClassified, BlockMode::kInside, kSingle, "FOO.ish"},
    {"[ then ##", "[\n", "##\n", kClassified, BlockMode::kInside, kSingle, ""},
    {"<<< then !!", "<<< FOO.LZH\n", "!!\n", kBoth, BlockMode::kInside, kSingle, "FOO.ish"},
    {"<<< then ## is single volume", "<<< FOO.LZH\n", "##x\n", kBoth, BlockMode::kInside, kSingle,
     "FOO.ish"},
    {"ESC then !!", kEscLine + "[0m FOO.LZH\n", "!!\n", kClassified, BlockMode::kInside, kSingle,
     "FOO.ish"},
    {"ESC then ##", kEscLine, "##", kClassified, BlockMode::kInside, kSingle, ""},
    {"<<< then === is a volume", "<<< FOO.LZH\n", "===\n", kBoth, BlockMode::kInside, kPending,
     "FOO.ish"},
    {"<<< exactly, then === exactly", "<<< ", "===", kBoth, BlockMode::kInside, kPending, ""},
    // Only the first two (three) characters of the current line count.
    {"sixty '!'", "<<< X.LZH\n", std::string(60, '!') + "\n", kBoth, BlockMode::kInside, kSingle,
     "X.ish"},
    {"!! then anything", "[   X.LZH\n", "!!\x1B\xA1\n", kClassified, BlockMode::kInside, kSingle,
     "X.ish"},
    {"==== is ===", "<<< X.LZH\n", "====\n", kBoth, BlockMode::kInside, kPending, "X.ish"},
    // The name's columns: at most eight characters before the '.', from the kind's column on.
    {"[: eight characters", "[   ABCDEFGH.LZH\n", "!!\n", kClassified, BlockMode::kInside, kSingle,
     "ABCDEFGH.ish"},
    {"[: nine characters", "[   ABCDEFGHI.LZH\n", "!!\n", kClassified, BlockMode::kInside, kSingle,
     ""},
    {"[: the name begins in its column", "[  FOO.LZH\n", "!!\n", kClassified, BlockMode::kInside,
     kSingle, "OO.ish"},
    {"ESC: eight characters", kEscLine + "[0m ABCDEFGH.LZH\n", "!!\n", kClassified,
     BlockMode::kInside, kSingle, "ABCDEFGH.ish"},
    {"ESC: nine characters", kEscLine + "[0m ABCDEFGHI.LZH\n", "!!\n", kClassified,
     BlockMode::kInside, kSingle, ""},
    {"ESC: the name begins a column later", kEscLine + "[0mAB.LZH\n", "!!\n", kClassified,
     BlockMode::kInside, kSingle, "B.ish"},
    {"<<<: eight characters", "<<< ABCDEFGH.LZH\n", "##\n", kBoth, BlockMode::kInside, kSingle,
     "ABCDEFGH.ish"},
    {"<<<: nine characters", "<<< ABCDEFGHI.LZH\n", "===\n", kBoth, BlockMode::kInside, kPending,
     ""},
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
  run.block_mode = BlockMode::kInside;
  pass.volume_state = VolumeState::kCountPending;
  pass.posting.coloured = true;
}

// The starting states a header's block is entered from: a fresh pass, inside a block, and
// after a reported volume count, which only a header changes.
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

// A header passes the first look, is recognised as its form, and its block is entered from
// any state, overriding it; its name is read where its form says.
TEST_P(RecogniseHeaderTest, SetsTheStateOfItsKind) {
  const HeaderCase& c = GetParam();
  ExactLine prev(c.prev), cur(c.cur);
  EXPECT_TRUE(may_be_header(prev.view(), cur.view()));
  std::optional<Header> header = recognise_header(prev.view(), cur.view());
  ASSERT_TRUE(header);
  EXPECT_EQ(header->form->header_line, c.header_line);
  for (Start start : starts()) {
    SCOPED_TRACE(start.what);
    enter_block(*header, start.run, start.pass);
    EXPECT_TRUE(start.run.found_header);
    EXPECT_EQ(start.run.block_mode, c.block_mode);
    EXPECT_EQ(start.pass.volume_state, c.volume_state);
    EXPECT_FALSE(start.pass.posting.coloured);
  }
  NoFiles store;
  EXPECT_EQ(form_ish_name(*header, store).file, c.name);
}

INSTANTIATE_TEST_SUITE_P(Pairs, RecogniseHeaderTest, ::testing::ValuesIn(kHeaders));

TEST(RecogniseHeader, APairThatIsNoHeaderGivesNone) {
  for (const auto& [what, pair] : kNearMisses) {
    ExactLine prev(pair.first), cur(pair.second);
    EXPECT_FALSE(recognise_header(prev.view(), cur.view())) << what;
  }
}

// A title in the encoder's form is no header of these forms, whatever line follows it: its
// posting is told by its shape. A "<<< " line in colour that is no such title is read
// within its colour.
const std::string kTitle = "<<< longername.tar.gz for Unix ( use euc ish ) [ 12 lines ]\n";
const std::string kPart = "<<< Part 1/2 [ 7 lines ] >>>\n";
const std::string kGreen = kEscLine + "[32m";

TEST(RecogniseHeader, LeavesTheEncodersTitlesToTheirShape) {
  for (const std::string& title : {kTitle, kGreen + kTitle, kGreen + kEscLine + "[1m" + kTitle,
                                   std::string("<<< A.B for MS-DOS or Human68K ( use jis8 ish ) "
                                               "[ 3 lines ] >>>\n")}) {
    for (const std::string& next :
         {std::string("!!\n"), std::string("##\n"), std::string("===\n"), kPart}) {
      ExactLine prev(title), cur(next);
      EXPECT_FALSE(recognise_header(prev.view(), cur.view())) << title << next;
    }
  }
  ExactLine coloured(kGreen + "<<< FOO.LZH for ish file [ 3 lines]\n"), single("!!\n");
  std::optional<Header> header = recognise_header(coloured.view(), single.view());
  ASSERT_TRUE(header);
  EXPECT_TRUE(header->posting.coloured);
  EXPECT_TRUE(header->line.begins_with("<<< "));
  EXPECT_FALSE(header->volume);
  NoFiles store;
  EXPECT_EQ(form_ish_name(*header, store).file, "FOO.ish");
}

// Only a "<<< " header is named by an encoder's title; a "[" line holding one is not, and
// a Part line completes no header but an encoder's title.
TEST(RecogniseHeader, OnlyAnAngleHeaderIsNamedByATitle) {
  ExactLine bracket("[   " + kTitle.substr(4)), single("!!\n"), part(kPart);
  std::optional<Header> header = recognise_header(bracket.view(), single.view());
  ASSERT_TRUE(header);
  NoFiles store;
  EXPECT_EQ(form_ish_name(*header, store).file, "");
  ExactLine plain("<<< FOO.LZH [ 3 lines]\n");  // no " for " after the name: no title
  EXPECT_FALSE(recognise_header(plain.view(), part.view()));
  EXPECT_FALSE(recognise_header(bracket.view(), part.view()));
}

}  // namespace
}  // namespace peltrak
