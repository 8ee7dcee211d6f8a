// The start-up's splitting of a raw command line into arguments.
#include "windows_cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace peltrak {
namespace {

// Table-driven checks of how a raw command line becomes arguments and back. The rows of the first
// table go through split_command_line with its default lead bytes; those of the second pass the
// lead bytes of a named code page and are also joined and split again. The last tests pin
// join_command_line by itself, first by a round trip, then by the exact text it builds.
struct SplitCase {
  const char* what;
  std::string line;
  // The program name counts as the first argument. One row breaks its literal after \x5C, because
  // a hex escape would otherwise take in the A that follows.
  std::vector<std::string> args;
};

// "\x95\x5C" is a Shift-JIS character whose trail byte is the code of the backslash.
const SplitCase kSplitCases[] = {
    {"blanks and tabs separate", "peltrak  a\tb \t c ", {"peltrak", "a", "b", "c"}},
    {"only blanks", " \t ", {}},
    {"a quoted name with blanks", "peltrak \"MY MAIL.LOG\" out", {"peltrak", "MY MAIL.LOG", "out"}},
    {"a quoted tab", "p \"a\tb\"", {"p", "a\tb"}},
    {"quotes inside a word", "p a\"b c\"d", {"p", "ab cd"}},
    {"an unclosed quote runs to the end", "p \"a b", {"p", "a b"}},
    {"empty quotes are an empty argument", "p \"\" x", {"p", "", "x"}},
    {"two quotes in a section close and reopen it", "p \"a\"\"b\"", {"p", "ab"}},
    {"one backslash escapes the quote", "p a\\\"b", {"p", "a\"b"}},
    {"two backslashes give one, the quote opens", "p a\\\\\"b c\"", {"p", "a\\b c"}},
    {"three backslashes give one and a quote", "p a\\\\\\\"b", {"p", "a\\\"b"}},
    {"four backslashes give two", "p \"a\\\\\\\\\" b", {"p", "a\\\\", "b"}},
    {"backslashes not before a quote stay", "p C:\\DOS\\\\X\\", {"p", "C:\\DOS\\\\X\\"}},
    {"an escaped quote inside a quoted section", "p \"a \\\" b\"", {"p", "a \" b"}},
    {"a trail byte 0x5C before a closing quote", "p \"\x95\x5C\" b", {"p", "\x95\x5C", "b"}},
    {"a trail byte 0x5C before an opening quote",
     "p \x95\x5C\"A B\"",
     {"p",
      "\x95\x5C"
      "A B"}},
    {"a trail byte 0x5C, then an escaped quote", "p \x95\x5C\\\"", {"p", "\x95\x5C\""}},
    {"a trail byte 0x22 is no quote", "p \x81\" b", {"p", "\x81\"", "b"}},
    {"a trail byte 0x20 is no blank", "p \xE0 x", {"p", "\xE0 x"}},
    {"a lead byte at the very end", "p a\x81", {"p", "a\x81"}},
    {"bytes outside the lead ranges are single", "p \xA0\\\"", {"p", "\xA0\""}},
    {"no wildcard expansion", "p *.LOG ?", {"p", "*.LOG", "?"}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SplitCase; without it a failure would show the struct's raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.what;
}

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, SplitsAsTheStartUpDoes) {
  const SplitCase& c = GetParam();
  // The expected values rest on Shift-JIS pairing by default: 0x81, 0x95 and 0xE0 take the next
  // byte with them, while 0xA0 stands alone.
  EXPECT_EQ(split_command_line(c.line), c.args) << c.what;
}

// With no name generator the cases are numbered by position, so a row inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, SplitCommandLineTest, ::testing::ValuesIn(kSplitCases));

// The same command line in the ANSI code page of each kind of system. "\xCC\xEE\xFF
// \xEF\xEE\xF7\xF2\xE0" is "Моя почта" in 1251 and "Caf\xE9" is "Café" in 1252: their last
// bytes lead a pair only in a double-byte code page.
struct CodePageCase {
  unsigned code_page;
  std::string line;
  std::vector<std::string> args;
};

// Equal bytes split differently by page. In 932, 0xE9 takes the closing quote as its trail byte,
// so the section runs to the end and OUT.TXT joins the name; in 1252 that quote closes it and
// OUT.TXT stands apart.
const CodePageCase kCodePageCases[] = {
    {1251,
     "p \"\xCC\xEE\xFF \xEF\xEE\xF7\xF2\xE0\" OUT.TXT",
     {"p", "\xCC\xEE\xFF \xEF\xEE\xF7\xF2\xE0", "OUT.TXT"}},
    {1252, "p \"Caf\xE9\" OUT.TXT", {"p", "Caf\xE9", "OUT.TXT"}},
    {1252, "p Caf\xE9\\\" x", {"p", "Caf\xE9\"", "x"}},  // the backslash escapes the quote
    {932, "p \"Caf\xE9\" OUT.TXT", {"p", "Caf\xE9\" OUT.TXT"}},
    {932, "p \"\x95\x5C\" x", {"p", "\x95\x5C", "x"}},
    {1252, "p \"\x95\x5C\" x", {"p", "\x95\" x"}},  // 0x95 is a single byte here
    {936, "p \"\xB1\xED\xA0\" x", {"p", "\xB1\xED\xA0\" x"}},
    {949, "p \xB0\x5C\" x", {"p", "\xB0\x5C x"}},  // a trail byte 0x5C escapes nothing
    {950, "p \"\xA5\x5C\" x", {"p", "\xA5\x5C", "x"}},
};

void PrintTo(const CodePageCase& c, std::ostream* os) {
  *os << "code page " << c.code_page << ": " << c.line;
}

class SplitInCodePageTest : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(SplitInCodePageTest, PairsOnlyTheLeadBytesOfTheCodePage) {
  const CodePageCase& c = GetParam();
  LeadBytes lead = LeadBytes::of_code_page(c.code_page);
  EXPECT_EQ(split_command_line(c.line, lead), c.args);
  // Only the arguments must survive, not the original quoting. Both calls need the same lead
  // bytes, or one could see a pair where the other sees a backslash or a quote.
  EXPECT_EQ(split_command_line(join_command_line(c.args, lead), lead), c.args);
}

INSTANTIATE_TEST_SUITE_P(CodePages, SplitInCodePageTest, ::testing::ValuesIn(kCodePageCases));

// A command line built for a child splits back into the same arguments.
TEST(JoinCommandLine, SplitsBackIntoTheSameArguments) {
  // "end \" needs quotes for its blank, so its last backslash must be doubled before the closing
  // one. The pair ending "\x95\x5C \x95\x5C" must not be: an added backslash would escape that
  // quote.
  const std::vector<std::string> args = {"C:\\WINDOWS\\cmd.exe",
                                         "/c",
                                         "ish *.i*",
                                         "",
                                         "a\"b",
                                         "tab\there",
                                         "dir\\",
                                         "end \\",
                                         "two \\\\\"q",
                                         "\x95\x5C",
                                         "\x95\x5C \x95\x5C",
                                         "\x81\" x",
                                         "plain\\path\\"};
  EXPECT_EQ(split_command_line(join_command_line(args)), args);
}

TEST(JoinCommandLine, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(join_command_line({"cmd.exe", "/c", "ish *.i*"}), "cmd.exe /c \"ish *.i*\"");
  // Without its quotes the empty argument would vanish in the blanks. The backslashes stay single,
  // as no quote follows them.
  EXPECT_EQ(join_command_line({"p", "", "a\\b\\"}), "p \"\" a\\b\\");
  // A single backslash here would escape the closing quote, and the argument would come back as a
  // b" instead.
  EXPECT_EQ(join_command_line({"p", "a b\\"}), "p \"a b\\\\\"");
}

}  // namespace
}  // namespace peltrak
