// The pass skeleton: the look-ahead, the routing, the end of input and the choice
// of the remainder output, through the in-memory entry point.
#include "extractor/extract_blocks.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(pass.run.ch, 1);
  EXPECT_EQ(pass.run.block_mode, 0);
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
  EXPECT_EQ(pass.run.ch, 0);
  EXPECT_EQ(pass.console, "\n");
}

TEST(Pass, TextWithoutHeadersPassesWhole) {
  std::string long_line(600, 'x');
  MemoryPass pass("a\n\nb\r" + long_line + "\nno line end");
  EXPECT_EQ(pass.remainder, dos("a\n\nb\r" + long_line + "\nno line end") + "\x1A");
  EXPECT_TRUE(pass.files.files.empty());
}

struct EndCase {
  const char* what;
  const char* input;
  const char* remainder;  // LF line ends, without the Ctrl-Z
  const char* ish;        // what A.ish holds, LF line ends
};

// What becomes of the last line, which no stage sees.
const EndCase kEndCases[] = {
    {"header as the first line", "<<< A.LZH\n!!x\n---  (1/1)\nz\n", "<<< A.LZH\nz\n",
     "<<< A.LZH\n!!x\n---  (1/1)\n"},
    {"the completing line is the last line", "<<< A.LZH\n!!x\n", "<<< A.LZH\n!!x\n", "<<< A.LZH\n"},
    {"a last --- line with a block open", "<<< A.LZH\n!!x\n---", "<<< A.LZH\n",
     "<<< A.LZH\n!!x\n---"},
    {"a last line that is not ---", "<<< A.LZH\n!!x\n!!y", "<<< A.LZH\n!!y", "<<< A.LZH\n!!x\n"},
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.what;
}

class PassEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(PassEnd, RoutesTheLastLine) {
  const EndCase& c = GetParam();
  MemoryPass pass(c.input);
  EXPECT_EQ(pass.remainder, dos(c.remainder) + "\x1A");
  EXPECT_EQ(pass.files.files["A.ish"], dos(c.ish));
}

INSTANTIATE_TEST_SUITE_P(Cases, PassEnd, ::testing::ValuesIn(kEndCases));

TEST(Pass, LinesMeantForAnIshFileThatIsNotOpenStayInTheRemainder) {
  // The header names no file (no '.' in its columns): its block stays in the remainder, and
  // a last "---" line too.
  MemoryPass pass("<<< NONAME for ish file\n!!x\n---  (1/1)\nprose\n---");
  EXPECT_EQ(pass.run.ch, 1);
  EXPECT_EQ(pass.result.ish_count, 0);
  EXPECT_TRUE(pass.files.files.empty());
  EXPECT_EQ(pass.remainder, dos("<<< NONAME for ish file\n!!x\n---  (1/1)\nprose\n---") + "\x1A");
}

TEST(Pass, AProtectedNameKeepsItsBlockInTheRemainder) {
  RunState run;
  MemoryFiles files;
  files.protected_names.insert("log.ish");
  std::string remainder, console, diagnostics;
  extract_blocks_in_memory("[   LOG.LZH\n!!x\n", run, files, &remainder, &console, &diagnostics);
  EXPECT_TRUE(files.files.empty());
  EXPECT_EQ(remainder, dos("[   LOG.LZH\n!!x\n") + "\x1A");
  EXPECT_NE(diagnostics.find("peltrak: Warning: [LOG.ish] is the target or the remainder file; its"
                             " lines stay in the remainder\n"),
            std::string::npos)
      << diagnostics;
}

TEST(Pass, ASecondHeaderClosesTheOpenFile) {
  MemoryPass pass("<<< A.LZH\n!!a\n<<< B.LZH\n!!b\n---  (1/1)\n");
  EXPECT_EQ(pass.result.ish_count, 2);
  EXPECT_EQ(pass.files.files["A.ish"], dos("<<< A.LZH\n!!a\n"));
  EXPECT_EQ(pass.files.files["B.ish"], dos("<<< B.LZH\n!!b\n---  (1/1)\n"));
  EXPECT_EQ(pass.remainder, dos("<<< A.LZH\n<<< B.LZH\n") + "\x1A");
}

TEST(Pass, VolumesOfAPostingThenAnotherPostingFromI01Again) {
  MemoryPass pass(
      "<<< FOO.LZH\n===\n!!1\n---  (1/3)\n"
      "<<< FOO.LZH\n===\n!!2\n---  (2/3)\n"
      "<<< FOO.LZH\n===\n!!3\n---  (3/3)\n"
      "<<< BAR.LZH\n===\n!!4\n---  (1/1)\n");
  EXPECT_EQ(pass.result.ish_count, 4);
  EXPECT_EQ(pass.files.files["FOO.i01"], dos("<<< FOO.LZH\n===\n!!1\n---  (1/3)\n"));
  EXPECT_EQ(pass.files.files["FOO.i02"], dos("<<< FOO.LZH\n===\n!!2\n---  (2/3)\n"));
  EXPECT_EQ(pass.files.files["FOO.i03"], dos("<<< FOO.LZH\n===\n!!3\n---  (3/3)\n"));
  EXPECT_EQ(pass.files.files["BAR.i01"], dos("<<< BAR.LZH\n===\n!!4\n---  (1/1)\n"));
}

TEST(RemainderOutput, ChoiceTable) {
  struct Case {
    std::vector<std::string> args;
    int exec_flag;
    RemainderChoice choice;
  };
  const Case cases[] = {
      {{"p", "LOG"}, 0, RemainderChoice::kWorkFile},
      {{"p", "LOG", " "}, 1, RemainderChoice::kWorkFile},  // LOG /i
      {{"p", "LOG", " "}, 2, RemainderChoice::kWorkFile},  // LOG /x
      {{"p", "LOG", "OUT"}, 0, RemainderChoice::kSecondName},
      {{"p", "LOG", "OUT", " "}, 1, RemainderChoice::kSecondName},
      {{"p", "LOG", " ", "OUT"}, 1, RemainderChoice::kWorkFile},  // LOG /i OUT
      {{"p", "LOG", " ", " "}, 1, RemainderChoice::kWorkFile},    // LOG /x /i
      {{"p", "LOG", "OUT", "X", "Y"}, 0, RemainderChoice::kWorkFile},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose_remainder_output(c.args, c.exec_flag), c.choice)
        << ::testing::PrintToString(c.args);
}

}  // namespace
}  // namespace peltrak
