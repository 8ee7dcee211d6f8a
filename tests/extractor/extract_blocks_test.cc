// The pass skeleton: the look-ahead, the routing and the end of input, through the
// in-memory entry point.
#include "extractor/extract_blocks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/fuzz/conservation.h"
#include "tests/support/memory_pass.h"

namespace peltrak {
namespace {

using testing::dos;
using testing::MemoryPass;

TEST(Pass, RoadOfOneFile) {
  MemoryPass pass(
      "prose\n"
      "<<< TEST.LZH for ish file [ 3 lines] >>>\n"
      "!!line one\n"
      "!!line two\n"
      "--- end (1/1)\n"
      "more prose\n");
  EXPECT_EQ(pass.result.ish_count, 1);
  EXPECT_TRUE(pass.run.found_header);
  EXPECT_EQ(pass.run.block_mode, BlockMode::kOutside);
  EXPECT_EQ(pass.remainder,
            dos("prose\n<<< TEST.LZH for ish file [ 3 lines] >>>\nmore prose\n") + "\x1A");
  ASSERT_EQ(pass.files.files.size(), 1u);
  EXPECT_EQ(pass.files.files["TEST.ish"],
            dos("<<< TEST.LZH for ish file [ 3 lines] >>>\n!!line one\n!!line two\n"
                "--- end (1/1)\n"));
  EXPECT_EQ(pass.console,
            "\n I found ish_file!!\n"
            " Filename is [TEST.ish      ] . Line number of ish_file is     3 lines.\n");
}

TEST(Pass, EmptyInputGivesALoneCtrlZ) {
  MemoryPass pass("");
  EXPECT_EQ(pass.remainder, "\x1A");
  EXPECT_EQ(pass.result.ish_count, 0);
  EXPECT_FALSE(pass.run.found_header);
  EXPECT_EQ(pass.console, "\n");
}

TEST(Pass, TextWithoutHeadersPassesWhole) {
  std::string long_line(600, 'x');
  MemoryPass pass("a\n\nb\r" + long_line + "\nno line end");
  EXPECT_EQ(pass.remainder, dos("a\n\nb\r" + long_line + "\nno line end") + "\x1A");
  EXPECT_TRUE(pass.files.files.empty());
}

using Files = std::map<std::string, std::string>;

// `files` as text-mode output writes them.
Files dos_files(const Files& files) {
  Files out;
  for (const auto& [name, bytes] : files) out[name] = dos(bytes);
  return out;
}

struct EndCase {
  const char* what;
  std::string input;
  std::string remainder;  // LF line ends, without the Ctrl-Z
  Files files;            // LF line ends
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.what;
}

// The last line goes through no stage: to the open ish file when it begins with "---",
// else to the remainder.
const EndCase kEndCases[] = {
    {"header as the first line",
     "<<< A.LZH\n!!x\n---  (1/1)\nz\n",
     "<<< A.LZH\nz\n",
     {{"A.ish", "<<< A.LZH\n!!x\n---  (1/1)\n"}}},
    {"the completing line is the last line",
     "<<< A.LZH\n!!x\n",
     "<<< A.LZH\n!!x\n",
     {{"A.ish", "<<< A.LZH\n"}}},
    {"the completing line is the last, without a line end",
     "<<< FOO.LZH\r\n!!a",
     "<<< FOO.LZH\n!!a",
     {{"FOO.ish", "<<< FOO.LZH\n"}}},
    {"a last --- line with a block open",
     "<<< A.LZH\n!!x\n---",
     "<<< A.LZH\n",
     {{"A.ish", "<<< A.LZH\n!!x\n---"}}},
    {"a last --- line with a block open, CR LF before it",
     "<<< FOO.LZH\r\n!!a\r\n---",
     "<<< FOO.LZH\n",
     {{"FOO.ish", "<<< FOO.LZH\n!!a\n---"}}},
    {"a last --- line after the block ended",
     "<<< FOO.LZH\r\n!!a\r\n---  (1/1)\r\n---\r\n",
     "<<< FOO.LZH\n---\n",
     {{"FOO.ish", "<<< FOO.LZH\n!!a\n---  (1/1)\n"}}},
    {"a last --- line in a block without a file",
     "<<< FOOLZH\r\n!!a\r\n---  (1/3)\r\n",
     "<<< FOOLZH\n!!a\n---  (1/3)\n",
     {}},
    {"a last line that is not ---",
     "<<< A.LZH\n!!x\n!!y",
     "<<< A.LZH\n!!y",
     {{"A.ish", "<<< A.LZH\n!!x\n"}}},
    {"an open block's last line without ---",
     "<<< FOO.LZH\r\n!!a\r\n!!b\r\n",
     "<<< FOO.LZH\n!!b\n",
     {{"FOO.ish", "<<< FOO.LZH\n!!a\n"}}},
};

class PassEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(PassEnd, RoutesTheLastLine) {
  const EndCase& c = GetParam();
  MemoryPass pass(c.input);
  EXPECT_EQ(pass.remainder, dos(c.remainder) + "\x1A");
  EXPECT_EQ(pass.files.files, dos_files(c.files));
}

INSTANTIATE_TEST_SUITE_P(Cases, PassEnd, ::testing::ValuesIn(kEndCases));

TEST(Pass, ABlockWhoseHeaderNamesNoFileStaysInTheRemainderWhole) {
  // Lines meant for an ish file while none is open go to the remainder, a last "---" line
  // too; the header still counts as found and its line count is reported.
  struct {
    const char* what;
    std::string input;
    std::string remainder;  // as written, without the Ctrl-Z
    const char* console;
  } const cases[] = {
      {"no '.' in the name columns, a last --- line",
       "<<< NONAME for ish file\n!!x\n---  (1/1)\nprose\n---",
       dos("<<< NONAME for ish file\n!!x\n---  (1/1)\nprose\n---"), nullptr},
      {"an ESC line and a closing mark inside",
       "text\r\n<<< FOOLZH for ish file [ 1 lines]\r\n!!abc\r\n\x1B[0m no mark\r\n---  (1/1)\r\n"
       "after\r\n",
       "text\r\n<<< FOOLZH for ish file [ 1 lines]\r\n!!abc\r\n\x1B[0m no mark\r\n---  (1/1)\r\n"
       "after\r\n",
       "\n Line number of ish_file is     1 lines.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPass pass(c.input);
    EXPECT_TRUE(pass.run.found_header);
    EXPECT_EQ(pass.result.ish_count, 0);
    EXPECT_TRUE(pass.files.files.empty());
    EXPECT_EQ(pass.remainder, c.remainder + "\x1A");
    if (c.console) {
      EXPECT_EQ(pass.console, c.console);
    }
  }
}

// `count` lines "<first>NN" plus `fill` bytes, each ended by CR LF.
std::string numbered(const std::string& first, int count, std::size_t fill = 40) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += first + char('0' + i / 10) + char('0' + i % 10) + std::string(fill, '=') + "\r\n";
  return text;
}

struct RunCase {
  const char* what;
  std::string input;      // as read
  std::string remainder;  // as written, the Ctrl-Z and what followed the log's included
  std::vector<std::pair<std::string, std::string>> ish;  // each ish file opened, as written
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.what;
}

const std::string kX600(600, 'x');
// More padding after a Ctrl-Z than the reader looks ahead, so that copying it refills the
// reader's buffer.
const std::string kPadding = [] {
  std::string pad;
  for (std::size_t i = 0; i < 2 * kCtrlZLookAhead; ++i) pad += "\r\n\x1A"[i % 3];
  return pad;
}();
const std::string kY600 = "!!" + std::string(598, 'y');

// Lines are written in runs of the bytes as they lie in the read buffer: every line must
// still be written as text-mode output writes it, wherever a run begins or ends.
const RunCase kRunCases[] = {
    {"runs across refills, in the remainder and an ish file",
     numbered("prose ", 40) + "<<< A.LZH\r\n" + numbered("!!", 40) + "---  (1/1)\r\n" +
         numbered("after ", 40),
     numbered("prose ", 40) + "<<< A.LZH\r\n" + numbered("after ", 40) + "\x1A",
     {{"A.ish", "<<< A.LZH\r\n" + numbered("!!", 40) + "---  (1/1)\r\n"}}},
    {"lone LFs inside runs",
     "a\r\nb\nc\r\n<<< A.LZH\r\n!!x\n!!y\r\n\n!!z\r\n---  (1/1)\nz\r\n",
     "a\r\nb\r\nc\r\n<<< A.LZH\r\n\r\nz\r\n\x1A",
     {{"A.ish", "<<< A.LZH\r\n!!x\r\n!!y\r\n!!z\r\n---  (1/1)\r\n"}}},
    {"lone CRs and CR CR LF inside a run",
     "a\rb\r\nc\r\r\n\r\r\nd\r",
     "a\rb\r\nc\r\r\n\r\r\nd\r\x1A",
     {}},
    {"511-byte pieces inside runs",
     "p\r\n" + kX600 + "\r\nq\r\n<<< A.LZH\r\n" + kY600 + "\r\n" + kY600 + "\n---  (1/1)\r\n",
     "p\r\n" + kX600 + "\r\nq\r\n<<< A.LZH\r\n\x1A",
     {{"A.ish", "<<< A.LZH\r\n" + kY600 + "\r\n" + kY600 + "\r\n---  (1/1)\r\n"}}},
    {"lines to both outputs and lines alternating between them",
     "p\r\n<<< A.LZH\r\n!!a\r\n text\r\n!!b\r\n<<< more\r\n!!c\r\n---  (1/1)\r\n"
     "<<< B.LZH\r\n!!d\r\n---  (1/1)\r\nq\r\n",
     "p\r\n<<< A.LZH\r\n text\r\n<<< more\r\n<<< B.LZH\r\nq\r\n\x1A",
     {{"A.ish", "<<< A.LZH\r\n!!a\r\n!!b\r\n<<< more\r\n!!c\r\n---  (1/1)\r\n"},
      {"B.ish", "<<< B.LZH\r\n!!d\r\n---  (1/1)\r\n"}}},
    {"the last line joins the ish file's run, without a line end",
     "<<< A.LZH\r\n!!x\r\n---",
     "<<< A.LZH\r\n\x1A",
     {{"A.ish", "<<< A.LZH\r\n!!x\r\n---"}}},
    {"the last line joins the remainder's run, ended by a lone LF",
     "p\r\nq\r\nr\n",
     "p\r\nq\r\nr\r\n\x1A",
     {}},
    {"a Ctrl-Z while an ish file's run is open, padding after it",
     "<<< A.LZH\r\n!!x\r\n!!y\r\n---  (1/2)\r\n\x1A" + kPadding,
     "<<< A.LZH\r\n\x1A" + kPadding,
     {{"A.ish", "<<< A.LZH\r\n!!x\r\n!!y\r\n---  (1/2)\r\n"}}},
    // Two captures joined: the second begins right after the first one's Ctrl-Z, which stays
    // in the remainder where it stood, and its posting is found.
    {"a posting after a Ctrl-Z inside the log",
     numbered("prose ", 40) + "<<< A.LZH\r\n!!a\r\n---  (1/1)\r\nbye\r\n\x1A<<< B.LZH\r\n" +
         numbered("!!", 40) + "---  (1/1)\r\nlater\r\n\x1A\x1A\r\n",
     numbered("prose ", 40) + "<<< A.LZH\r\nbye\r\n\x1A<<< B.LZH\r\nlater\r\n\x1A\x1A\r\n",
     {{"A.ish", "<<< A.LZH\r\n!!a\r\n---  (1/1)\r\n"},
      {"B.ish", "<<< B.LZH\r\n" + numbered("!!", 40) + "---  (1/1)\r\n"}}},
    // A Ctrl-Z inside an open block ends the line it stands in; it goes to the remainder,
    // the block stays open, and the line after it goes to the block's file.
    {"a Ctrl-Z in a line of an open block",
     "<<< A.LZH\r\n!!x\r\n!!y\x1A!!z\r\n---  (1/1)\r\nafter\r\n",
     "<<< A.LZH\r\n\x1A"
     "after\r\n\x1A",
     {{"A.ish", "<<< A.LZH\r\n!!x\r\n!!y!!z\r\n---  (1/1)\r\n"}}},
};

class PassRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(PassRuns, WriteEveryLineAsTextModeOutputDoes) {
  const RunCase& c = GetParam();
  // The reads of a run, and small reads and blocks, so that refills fall inside runs and a
  // run's copy fills several output blocks.
  struct Setup {
    std::size_t chunk, block, write_block;
  } const setups[] = {
      {testing::kUnlimited, kBlock, kBlock}, {97, 1100, 7}, {1, 1100, 64}, {333, 1100, 2}};
  for (const Setup& s : setups) {
    SCOPED_TRACE("chunk " + std::to_string(s.chunk) + ", write block " +
                 std::to_string(s.write_block));
    testing::PassSetup setup;
    setup.chunk = s.chunk;
    setup.block = s.block;
    setup.write_block = s.write_block;
    testing::PassOutputs out = testing::run_pass_in_memory(c.input, setup);
    EXPECT_EQ(out.remainder, c.remainder);
    std::vector<std::pair<std::string, std::string>> ish;
    for (const testing::OpenedIshStream& stream : out.ish_streams)
      ish.emplace_back(stream.name, stream.bytes);
    EXPECT_EQ(ish, c.ish);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PassRuns, ::testing::ValuesIn(kRunCases));

// Outside the postings the lines that can open none are taken a stretch at a time: every
// way the pass is run (stretches or one by one, at several read sizes, through the pool or
// inline) must write the same, and conserve every line.
TEST(Pass, TakesThePlainLinesInStretchesAsOneByOne) {
  const std::string kTitle =
      "<<< E.LZH for UNIX ( use shift_jis ish ) [ 6 lines ] UNIX Ver2.01a5 >>>\r\n";
  const std::string kData = "!!" + std::string(76, 'd') + "\r\n";
  const std::string inputs[] = {
      // A volume's count, looked for after its block ended, in what follows.
      "<<< BIG.LZH for ish file >>>\r\n===\r\n!!a\r\n---  (2/2)\r\nprose\r\nx  [ 12 "
      "lines]\r\nmore\r\n",
      numbered("prose ", 90) + "<<< A.LZH\r\n!!x\r\n---  (1/1)\r\n" + numbered("after ", 90),
      numbered("prose ", 20) + "[   B.LZH\r\n!!x\r\n---  (1/1)\r\n" + numbered("p ", 20) +
          "\x1b[7m C.LZH\r\n!!y\r\n---  (1/1)\r\n",
      numbered("prose ", 30) + kTitle + kData + kData + kData + "--- E.LZH (6/6) ---\r\n" +
          numbered("after ", 30),
      numbered("prose ", 30) + kTitle + "!! Please report bugs !!\r\n" + numbered("after ", 30),
      "a\r\nb\nc\r\n" + kX600 + "\r\nd\r\n<<< A.LZH\r\n!!x\r\n---  (1/1)\r\nlast",
      numbered("one ", 40) + "\x1A" + numbered("two ", 40) + "<<< A.LZH\r\n!!x\r\n---  (1/1)\r\n",
  };
  for (const std::string& input : inputs) EXPECT_EQ(testing::check_pass(input), "") << input;
}

}  // namespace
}  // namespace peltrak
