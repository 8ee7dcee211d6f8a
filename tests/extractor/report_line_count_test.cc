// Line-count reports: the field's number text and width, the columns each scan
// looks in, and how the header report and the volume report share console lines.
#include "extractor/report_line_count.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/exact_line.h"
#include "tests/support/memory_streams.h"

namespace peltrak {
namespace {

using testing::at_column;
using testing::ExactLine;
using testing::LineBuffer;

constexpr std::int16_t kUnset = 99;  // a count_width no field can give
constexpr VolumeState kPending = VolumeState::kCountPending;
constexpr VolumeState kReported = VolumeState::kCountReported;

// Reports the counts of `line` as the pass does, and returns what it printed: for a header
// line its header count and then its volume count, for any other line the volume count.
std::string report(const std::string& line, bool header_found, PassState& pass) {
  std::string text;
  StringConsoleSink sink(&text);
  {
    Console console(sink);
    ExactLine exact(line);
    if (header_found) report_header_count(exact.view(), false, pass, console);
    report_volume_count(exact.view(), pass, console);
  }
  return text;
}

std::string header_report(long count) {
  char text[64];
  std::snprintf(text, sizeof text, " Line number of ish_file is %5ld lines.\n", count);
  return text;
}

struct FieldCase {
  const char* field;          // · stands for a blank in the comments only
  std::optional<long> count;  // none: no report
  std::int16_t width;         // count_width afterwards (kUnset: unchanged)
};

void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << '"';
  for (const char* p = c.field; *p; ++p) *os << (*p == '\t' ? "\\t" : std::string(1, *p));
  *os << '"';
}

const FieldCase kFields[] = {
    {"[ 3 lines]", 3, 1},
    {"[ 1234 lines]", 1234, 4},
    {"[   12 lines]", 12, 4},  // blanks before the digits are skipped
    {"[ 12  lines]", 12, 3},   // the blank in column c+5 is the one before "l"
    {"[123 lines]", 23, 2},    // the character after "[" is never part of the number
    {"[ -5 lines]", -5, 2},
    {"[ +7 lines]", 7, 2},
    {"[ \t9 lines]", 9, 2},  // a tab is skipped like a blank
    {"[ - 5 lines]", 0, 3},  // a sign must be followed by digits
    {"[ abc lines]", 0, 3},
    {"[ 1a2 lines]", 1, 3},
    {"[ 1 2 lines]", 1, 3},  // the first blank is followed by "2", not "l"
    {"[ l]", 0, -1},         // empty number text, blank right after "["
    {"[x l]", 0, 0},
    {"[ 12345 lines]", std::nullopt, kUnset},  // the blank is seven columns after "["
    {"[ 7 Lines]", std::nullopt, kUnset},      // "l" must be lower case
    {"[ 7 lines", 7, 1},                       // no "]" needed
    {"[] [ 8 lines]", 0, 4},         // the first "[" reaches the second field's blank and "l"
    {"[abcdefg] [ 4 lines]", 4, 1},  // a "[" without a field is passed over
};

class HeaderFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(HeaderFieldTest, ReportsTheCountAndItsWidth) {
  const FieldCase& c = GetParam();
  PassState pass;
  pass.count_width = kUnset;
  // The "[" stands in column 25, as in the usual header line.
  std::string line = "<<< FOO.LZH for ish file " + std::string(c.field) + " >>>\n";
  EXPECT_EQ(report(line, true, pass), c.count ? header_report(*c.count) : "");
  EXPECT_EQ(pass.count_width, c.width);
  EXPECT_EQ(pass.volume_state, VolumeState::kSingle);
}

INSTANTIATE_TEST_SUITE_P(Fields, HeaderFieldTest, ::testing::ValuesIn(kFields));

TEST(HeaderCountScan, ShowsTheWorkedExample) {
  PassState pass;
  EXPECT_EQ(report("<<< FOO.LZH for ish file [ 3 lines] >>>\n", true, pass),
            " Line number of ish_file is     3 lines.\n");
  EXPECT_EQ(pass.count_width, 1);
}

TEST(HeaderCountScan, RunsOnlyForAHeader) {
  PassState pass;
  EXPECT_EQ(report("<<< FOO.LZH for ish file [ 3 lines] >>>\n", false, pass), "");
  EXPECT_EQ(pass.count_width, 0);  // no field read yet in the pass
}

struct ColumnCase {
  std::size_t column;  // of the "["
  bool found;
};

TEST(HeaderCountScan, LooksForTheBracketInColumns5To74) {
  const ColumnCase cases[] = {{4, false}, {5, true}, {74, true}, {75, false}};
  for (const ColumnCase& c : cases) {
    PassState pass;
    std::string line = at_column("<<< ", c.column, "[ 3 lines]\n");
    EXPECT_EQ(report(line, true, pass), c.found ? header_report(3) : "") << c.column;
  }
}

TEST(VolumeCountScan, LooksForTheBracketInColumns3To30) {
  const ColumnCase cases[] = {{2, false}, {3, true}, {30, true}, {31, false}};
  for (const ColumnCase& c : cases) {
    PassState pass;
    pass.volume_state = VolumeState::kCountPending;
    pass.count_width = 3;
    std::string line = at_column("===", c.column, "[ 412 lines]\n");
    EXPECT_EQ(report(line, false, pass), c.found ? " (  412 lines)\n" : "") << c.column;
    EXPECT_EQ(pass.volume_state, c.found ? kReported : kPending) << c.column;
    EXPECT_EQ(pass.count_width, 3) << c.column;  // never set by this scan
  }
}

TEST(CountScans, SeeOnlyTheLineItself) {
  // A field that is complete only in the longer line read before.
  LineBuffer buffer;
  buffer.assign(ExactLine("<<< FOO.LZH [ 3 lines]\n").view());
  buffer.assign(ExactLine("<<< FOO.LZH [ 3").view());
  PassState pass;
  pass.volume_state = VolumeState::kCountPending;
  std::string text;
  StringConsoleSink sink(&text);
  {
    Console console(sink);
    report_header_count(buffer.view(), false, pass, console);
    report_volume_count(buffer.view(), pass, console);
  }
  EXPECT_EQ(text, "");
  EXPECT_EQ(pass.volume_state, kPending);
  // The "l" as the line's very last character is enough.
  PassState single;
  EXPECT_EQ(report("<<< FOO.LZH [ 3 l", true, single), header_report(3));
}

TEST(VolumeCountScan, TakesNineCharactersAndCountsBeyond16Bits) {
  struct {
    const char* field;
    const char* report;
  } const cases[] = {
      {"[ 40000 lines]", " (40000 lines)\n"},
      {"[ 123456789 lines]", " (123456789 lines)\n"},  // the blank eleven columns on
      {"[ 1234567890 lines]", ""},                     // twelve columns on: no field
      {"[ -99999 lines]", " (-99999 lines)\n"},
  };
  for (const auto& c : cases) {
    PassState pass;
    pass.volume_state = VolumeState::kCountPending;
    EXPECT_EQ(report(std::string("=== ") + c.field + "\n", false, pass), c.report) << c.field;
  }
}

TEST(VolumeCountScan, RunsOnlyWhileTheCountIsPending) {
  for (VolumeState state : {VolumeState::kSingle, kReported}) {
    PassState pass;
    pass.volume_state = state;
    EXPECT_EQ(report("=== [ 412 lines]\n", false, pass), "");
    EXPECT_EQ(pass.volume_state, state);
  }
}

// A multi-volume header line and the lines after it, as the pass hands them over.
struct LayoutCase {
  const char* what;
  std::string header;
  std::vector<std::string> later;  // lines after the header, no header among them
  std::string console;
  std::int16_t count_width;
  VolumeState volume_state;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.what;
}

const LayoutCase kLayouts[] = {
    {"field within columns 3 to 30 of the header line",
     "<<< FOO.LZH [ 12 lines]\n",
     {"=== [ 99 lines]\n"},
     " Line number of ish_file is    12 lines.\n"
     " This file is Multivolume file. (   12 lines)\n",
     2,
     kReported},
    {"field beyond column 30, completed by the === line",
     "<<< FOO.LZH for ish file, volume 1 [ 12 lines]\n",
     {"=== [   412 lines]\n", "=== [ 7 lines]\n"},
     " Line number of ish_file is    12 lines.\n"
     " This file is Multivolume file. (  412 lines)\n",
     2,
     kReported},
    {"the volume scan never sets count_width",
     "<<< FOO.LZH for ish file, volume 1 [ 12 lines]\n",
     {"=== [ 1234 lines]\n"},
     " Line number of ish_file is    12 lines.\n"
     " This file is Multivolume file. ( 1234 lines)\n",
     2,
     kReported},
    {"five digits: only the volume report",
     "<<< FOO.LZH [ 12345 lines]\n",
     {},
     " (12345 lines)\n",
     kUnset,
     kReported},
    {"no field until a later line",
     "<<< FOO.LZH\n",
     {"===\n", "!!abc\n", "prose [ 77 lines]\n"},
     " (   77 lines)\n",
     kUnset,
     kReported},
    {"no field at all leaves the line open",
     "<<< FOO.LZH for ish file, volume 1 [ 12 lines]\n",
     {"===\n", "!!abc\n"},
     " Line number of ish_file is    12 lines.\n"
     " This file is Multivolume file.",
     2,
     kPending},
};

class MultiVolumeLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MultiVolumeLayoutTest, SharesTheConsoleLines) {
  const LayoutCase& c = GetParam();
  PassState pass;
  pass.count_width = kUnset;
  pass.volume_state =
      VolumeState::kCountPending;  // as header recognition leaves it for "<<< " and "==="
  std::string console = report(c.header, true, pass);
  for (const std::string& line : c.later) console += report(line, false, pass);
  EXPECT_EQ(console, c.console);
  EXPECT_EQ(pass.count_width, c.count_width);
  EXPECT_EQ(pass.volume_state, c.volume_state);
}

INSTANTIATE_TEST_SUITE_P(Layouts, MultiVolumeLayoutTest, ::testing::ValuesIn(kLayouts));

TEST(HeaderCountScan, SingleVolumeFiveDigitsGivesNoReport) {
  PassState pass;
  EXPECT_EQ(report("<<< FOO.LZH [ 12345 lines]\n", true, pass), "");
}

}  // namespace
}  // namespace peltrak
