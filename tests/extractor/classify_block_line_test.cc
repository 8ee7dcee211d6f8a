// In-block classification: the alphabet ish lines begin with, the volume marks
// that end a block and those that do not, and where every kind of line goes.
#include "extractor/classify_block_line.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/exact_line.h"

namespace peltrak {
namespace {

using testing::at_column;
using testing::ExactLine;
using testing::LineBuffer;
using enum Route;

const std::string kEscLine(1, kEsc);

// Inside a block, a line that holds no volume mark and no other form goes to the ish file
// exactly when its first byte is one that ish lines begin with: the printable ASCII
// characters but the blank, # . ` o w { } ~ (the double quote is taken too), and 0xA1 and
// 0xA3. Every other first byte sends the line to the remainder, and no such line ends the
// block.
TEST(ClassifyBlockLine, TheFirstByteOfAnyOtherLineDecidesItsFile) {
  const std::string begins_ish_lines =
      "!\"$%&'()*+,-/0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
      "abcdefghijklmnpqrstuvxyz|\xA1\xA3";
  std::string to_ish;
  for (int byte = 0; byte < 256; ++byte) {
    const char first = static_cast<char>(byte);
    ExactLine line(std::string(1, first) + "abc\n");
    BlockMode block_mode = BlockMode::kInside;
    if (classify_block_line(line.view(), 0, block_mode) == kToIsh) to_ish += first;
    EXPECT_EQ(block_mode, BlockMode::kInside) << "byte " << byte;
  }
  EXPECT_EQ(to_ish, begins_ish_lines);
}

struct LineCase {
  const char* what;
  std::string line;
  std::int16_t count_width;
  Route route;
  bool ends;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.what;
}

// A "---" line with `mark` starting in column `col`.
std::string dash_mark(std::size_t col, const std::string& mark) {
  return at_column("---", col, mark + "\n", ' ');
}
// An ESC line with a '.' in column `col` and no mark.
std::string esc_dot(std::size_t col) {
  return at_column(kEscLine + std::string(19, 'x'), col, ".") + "\n";
}

const LineCase kLines[] = {
    // A "<<<" line goes to both files, even with a closing mark.
    {"<<< header line", "<<< FOO.LZH [ 3 lines]\n", 1, kToBoth, false},
    {"<<< and a closing mark", "<<<  (1/1)\n", 1, kToBoth, false},
    {"<<< then anything", "<<<<\n", 1, kToBoth, false},
    // A "---" line goes to the ish file; a mark's count runs to ")", compared over its length.
    {"(3/3) closes", "---  (3/3)\n", 4, kToIsh, true},
    {"(1/3) does not", "---  (1/3)\n", 1, kToIsh, false},
    {"(12/12) closes", "---  (12/12)\n", 1, kToIsh, true},
    {"(10/1) closes on the count's length", "---  (10/1)\n", 1, kToIsh, true},
    {"(1/12) does not", "---  (1/12)\n", 1, kToIsh, false},
    {"'(' in column 4 is no mark", dash_mark(4, "(1/1)"), 1, kToIsh, false},
    {"'(' in column 5 is found", dash_mark(5, "(1/1)"), 1, kToIsh, true},
    {"'(' in column 33 is found", dash_mark(33, "(1/1)"), 1, kToIsh, true},
    {"'(' in column 34 is no mark", dash_mark(34, "(1/1)"), 1, kToIsh, false},
    {"'/' eight columns on is no mark", "---  (1234567/1234567)\n", 1, kToIsh, false},
    {"six-character number closes", "---  (123456/123456)\n", 1, kToIsh, true},
    {"')' right after '/' belongs to the count", "---  (1/)1)\n", 1, kToIsh, false},
    {"the first '(' decides", "---  (ab) (2/2)\n", 1, kToIsh, false},
    {"a later '(' is found when the first has no '/'", "---  (abcdefg (2/2)\n", 1, kToIsh, true},
    {"no ')' is not closing", "---  (1/1\n", 1, kToIsh, false},
    {"no ')' at the line's end", "---  (1/1", 1, kToIsh, false},
    {"an eight-character count closes", "---  (123456/123456  )\n", 1, kToIsh, true},
    {"a nine-character count is not closing", "---  (123456/123456   )\n", 1, kToIsh, false},
    {"--- without a mark", "--- end of FOO.LZH\n", 1, kToIsh, false},
    {"--- alone", "---", 1, kToIsh, false},
    // An ESC or "[" line with a mark goes to the ish file; the count is count_width characters.
    {"width 4: (1234/1234) closes", "[abcd(1234/1234)\n", 4, kToIsh, true},
    {"width 4: (12/12) does not", "[abcd(12/12)\n", 4, kToIsh, false},
    {"width 4: (4/1234) does not", "[abcd(4/1234)\n", 4, kToIsh, false},
    {"width 1: (1/1) closes", "[abcd(1/1)\n", 1, kToIsh, true},
    {"width 1: four positions compared", "[abcd(1  x/1)\n", 1, kToIsh, false},
    {"width 1: blanks after the number", "[abcd(1  /1)\n", 1, kToIsh, true},
    {"width 1: the fifth position is not compared", "[abcd(1   x/1)\n", 1, kToIsh, true},
    {"width 2: (12/12) closes", "[abcd(12/12)\n", 2, kToIsh, true},
    {"width 2: (1/1) does not", "[abcd(1/1)\n", 2, kToIsh, false},
    {"width 0 (no field read yet): (1/1) does not", "[abcd(1/1)\n", 0, kToIsh, false},
    {"width -1: (1/1) does not", "[abcd(1/1)\n", -1, kToIsh, false},
    {"the line feed is part of the count", "[abcd(12/12\n", 4, kToIsh, false},
    {"the count stops where the line ends", "[abcd(12/12", 4, kToIsh, true},
    {"ESC, width 1: (1/1) closes", kEscLine + "abcd(1/1)\n", 1, kToIsh, true},
    {"ESC, other mark", kEscLine + "abcd(1/3)\n", 1, kToIsh, false},
    {"'(' in column 18 is found", at_column("[", 18, "(1/1)\n"), 1, kToIsh, true},
    {"[: '(' in column 19 is no mark", at_column("[", 19, "(1/1)\n"), 1, kToIsh, false},
    {"[: '(' in column 4 is no mark", "[xxx(1/1)\n", 1, kToIsh, false},
    {"ESC: '(' in column 19 is no mark", at_column(kEscLine, 19, "(1/1)\n"), 1, kToRemainder,
     false},
    {"ESC header line with a closing mark", kEscLine + "[0m A.LZH (1/1)\n", 1, kToIsh, true},
    // Lines that begin as ish lines go to the ish file; any other line to the remainder.
    {"!!", "!!abc\n", 1, kToIsh, false},
    {"!# ('!' is in the alphabet)", "!#abc\n", 1, kToIsh, false},
    {"! alone", "!", 1, kToIsh, false},
    {"##", "##\n", 1, kToIsh, false},
    {"# not followed by #", "#x\n", 1, kToRemainder, false},
    {"ESC with '.' in column 6", esc_dot(6), 1, kToIsh, false},
    {"ESC with '.' in column 13", esc_dot(13), 1, kToIsh, false},
    {"ESC with '.' in column 5", esc_dot(5), 1, kToRemainder, false},
    {"ESC with '.' in column 14", esc_dot(14), 1, kToRemainder, false},
    {"ESC alone", kEscLine, 1, kToRemainder, false},
    {"=== line", "===\n", 1, kToIsh, false},
    {"double quote", "\"abc\n", 1, kToIsh, false},
    {"0xA1", "\xA1\xB1\n", 1, kToIsh, false},
    {"0xA3", "\xA3\n", 1, kToIsh, false},
    {"0xB1", "\xB1\n", 1, kToRemainder, false},
    {"oops", "oops\n", 1, kToRemainder, false},
    {"wow", "wow\n", 1, kToRemainder, false},
    {"a blank first", " text\n", 1, kToRemainder, false},
    {"a tab first", "\tabc\n", 1, kToRemainder, false},
    {"an empty line", "\n", 1, kToRemainder, false},
    {"nothing at all", "", 1, kToRemainder, false},
    {"a '.' first", ".abc\n", 1, kToRemainder, false},
};

class ClassifyBlockLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ClassifyBlockLineTest, RoutesAndEnds) {
  const LineCase& c = GetParam();
  ExactLine line(c.line);
  BlockMode block_mode = BlockMode::kInside;
  EXPECT_EQ(classify_block_line(line.view(), c.count_width, block_mode), c.route);
  EXPECT_EQ(block_mode, c.ends ? BlockMode::kOutside : BlockMode::kInside);
}

INSTANTIATE_TEST_SUITE_P(Lines, ClassifyBlockLineTest, ::testing::ValuesIn(kLines));

TEST(ClassifyBlockLine, SeesNothingOfEarlierLines) {
  // The shorter "---" line sits in a buffer that still holds the longer line's mark.
  LineBuffer buffer;
  buffer.assign(ExactLine("---  (1/1)\n").view());
  buffer.assign(ExactLine("---\n").view());
  BlockMode block_mode = BlockMode::kInside;
  EXPECT_EQ(classify_block_line(buffer.view(), 1, block_mode), kToIsh);
  EXPECT_EQ(block_mode, BlockMode::kInside);
  // Nor is anything of an earlier mark carried over.
  buffer.assign(ExactLine("---  (12/13)\n").view());
  EXPECT_EQ(classify_block_line(buffer.view(), 1, block_mode), kToIsh);
  buffer.assign(ExactLine("---  (1/12)\n").view());
  EXPECT_EQ(classify_block_line(buffer.view(), 1, block_mode), kToIsh);
  EXPECT_EQ(block_mode, BlockMode::kInside);
}

}  // namespace
}  // namespace peltrak
