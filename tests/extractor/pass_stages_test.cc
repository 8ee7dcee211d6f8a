// The stages working together in the pass: a header inside an open block, the
// last line of the input, headers that yield no ish file, a header line that ends
// its own block, and a multi-volume posting followed by another one.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "extractor/extract_blocks.h"
#include "tests/support/memory_pass.h"

namespace peltrak {
namespace {

using testing::MemoryPass;

using Files = std::map<std::string, std::string>;

TEST(PassStages, ASecondHeaderClosesTheOpenFileComplete) {
  MemoryPass pass(
      "prose\r\n"
      "<<< FOO.LZH for ish file [ 2 lines]\r\n"
      "!!aaa\r\n"
      "<<< BAR.LZH for ish file [ 2 lines]\r\n"
      "!!bbb\r\n"
      "---  (1/1)\r\n"
      "after\r\n");
  EXPECT_EQ(pass.files.files, (Files{{"FOO.ish",
                                      "<<< FOO.LZH for ish file [ 2 lines]\r\n"
                                      "!!aaa\r\n"},
                                     {"BAR.ish",
                                      "<<< BAR.LZH for ish file [ 2 lines]\r\n"
                                      "!!bbb\r\n"
                                      "---  (1/1)\r\n"}}));
  EXPECT_EQ(pass.remainder,
            "prose\r\n"
            "<<< FOO.LZH for ish file [ 2 lines]\r\n"
            "<<< BAR.LZH for ish file [ 2 lines]\r\n"
            "after\r\n\x1A");
  EXPECT_EQ(pass.console,
            "\n I found ish_file!!\n"
            " Filename is [FOO.ish       ] . Line number of ish_file is     2 lines.\n"
            " Filename is [BAR.ish       ] . Line number of ish_file is     2 lines.\n");
  EXPECT_EQ(pass.result.ish_count, 2);
  EXPECT_EQ(pass.run.ch, 1);
  EXPECT_EQ(pass.run.block_mode, 0);
}

TEST(PassStages, AnUnnamedHeaderKeepsTheOpenFile) {
  MemoryPass pass(
      "<<< FOO.LZH\r\n"
      "!!a\r\n"
      "<<< FOOLZH\r\n"
      "!!b\r\n"
      "---  (1/1)\r\n");
  EXPECT_EQ(pass.files.files, (Files{{"FOO.ish",
                                      "<<< FOO.LZH\r\n!!a\r\n<<< FOOLZH\r\n!!b\r\n"
                                      "---  (1/1)\r\n"}}));
  EXPECT_EQ(pass.remainder, "<<< FOO.LZH\r\n<<< FOOLZH\r\n\x1A");
  EXPECT_EQ(pass.result.ish_count, 1);
}

TEST(PassStages, TheLastLineGoesToTheIshFileOnlyWhenOneIsOpen) {
  struct {
    const char* what;
    std::string input;
    Files files;
    std::string remainder;
  } const cases[] = {
      {"--- with the block open", "<<< FOO.LZH\r\n!!a\r\n---",
       Files{{"FOO.ish", "<<< FOO.LZH\r\n!!a\r\n---"}}, "<<< FOO.LZH\r\n\x1A"},
      {"--- after the block ended", "<<< FOO.LZH\r\n!!a\r\n---  (1/1)\r\n---\r\n",
       Files{{"FOO.ish", "<<< FOO.LZH\r\n!!a\r\n---  (1/1)\r\n"}}, "<<< FOO.LZH\r\n---\r\n\x1A"},
      {"--- in a block without a file", "<<< FOOLZH\r\n!!a\r\n---  (1/3)\r\n", Files{},
       "<<< FOOLZH\r\n!!a\r\n---  (1/3)\r\n\x1A"},
      {"an open block's last line without ---", "<<< FOO.LZH\r\n!!a\r\n!!b\r\n",
       Files{{"FOO.ish", "<<< FOO.LZH\r\n!!a\r\n"}}, "<<< FOO.LZH\r\n!!b\r\n\x1A"},
      {"a header completed by the last line", "<<< FOO.LZH\r\n!!a",
       Files{{"FOO.ish", "<<< FOO.LZH\r\n"}}, "<<< FOO.LZH\r\n!!a\x1A"},
  };
  for (const auto& c : cases) {
    MemoryPass pass(c.input);
    EXPECT_EQ(pass.files.files, c.files) << c.what;
    EXPECT_EQ(pass.remainder, c.remainder) << c.what;
  }
}

TEST(PassStages, ABlockWithoutAFileGoesToTheRemainderWhole) {
  const std::string block =
      "<<< FOOLZH for ish file [ 1 lines]\r\n"
      "!!abc\r\n"
      "\x1B[0m no mark\r\n"
      "---  (1/1)\r\n";
  MemoryPass pass("text\r\n" + block + "after\r\n");
  EXPECT_TRUE(pass.files.files.empty());
  EXPECT_EQ(pass.remainder, "text\r\n" + block + "after\r\n\x1A");
  EXPECT_EQ(pass.console, "\n Line number of ish_file is     1 lines.\n");
  EXPECT_EQ(pass.result.ish_count, 0);
  EXPECT_EQ(pass.run.ch, 1);
}

TEST(PassStages, AProtectedNameKeepsItsBlockInTheRemainder) {
  MemoryFiles start;
  start.protected_names = {"log.ISH"};
  const std::string block = "<<< LOG.LZH\r\n!!abc\r\n---  (1/1)\r\n";
  MemoryPass pass(block + "after\r\n", start);
  EXPECT_TRUE(pass.files.files.empty());
  EXPECT_EQ(pass.remainder, block + "after\r\n\x1A");
  std::size_t warning = pass.diagnostics.find("peltrak: Warning: [LOG.ish]");
  ASSERT_NE(warning, std::string::npos) << pass.diagnostics;
  EXPECT_EQ(pass.diagnostics.find("Warning", warning + 20), std::string::npos) << pass.diagnostics;
  EXPECT_EQ(pass.result.ish_count, 1);
}

TEST(PassStages, AHeaderLineCanEndItsOwnBlock) {
  // The header's own field gives the count width its volume mark is compared with.
  struct {
    const char* field;
    std::string ish;
    std::string remainder;
  } const cases[] = {
      {"[ 3 lines]", "[   A.LZH (1/1) [ 3 lines]\r\n", "!!a\r\nend\r\n\x1A"},
      {"[ 12 lines]", "[   A.LZH (1/1) [ 12 lines]\r\n!!a\r\n", "end\r\n\x1A"},
  };
  for (const auto& c : cases) {
    MemoryPass pass(std::string("[   A.LZH (1/1) ") + c.field + "\r\n!!a\r\nend\r\n");
    EXPECT_EQ(pass.files.files, (Files{{"A.ish", c.ish}})) << c.field;
    EXPECT_EQ(pass.remainder, c.remainder) << c.field;
  }
}

TEST(PassStages, VolumesFollowEachOtherAndTheNextPostingStartsAtI01) {
  auto volume = [](const std::string& base, const std::string& mark) {
    return "<<< " + base + ".LZH for ish file [ 2 lines]\r\n===\r\n!!" + mark + "\r\n---  (" +
           mark + ")\r\n";
  };
  MemoryFiles start;
  start.taken = {"BAR.i02"};
  MemoryPass pass(volume("FOO", "1/3") + "once more\r\n" + volume("FOO", "2/3") +
                      volume("FOO", "3/3") + volume("BAR", "1/1") + volume("BAR", "2/2"),
                  start);
  EXPECT_EQ(pass.files.files, (Files{{"FOO.i01", volume("FOO", "1/3")},
                                     {"FOO.i02", volume("FOO", "2/3")},
                                     {"FOO.i03", volume("FOO", "3/3")},
                                     {"BAR.i01", volume("BAR", "1/1")},
                                     {"BAR.i03", volume("BAR", "2/2")}}));
  const std::string foo = "<<< FOO.LZH for ish file [ 2 lines]\r\n";
  const std::string bar = "<<< BAR.LZH for ish file [ 2 lines]\r\n";
  EXPECT_EQ(pass.remainder, foo + "once more\r\n" + foo + foo + bar + bar + "\x1A");
  const std::string report =
      " Line number of ish_file is     2 lines.\n This file is Multivolume file. (    2 lines)\n";
  EXPECT_EQ(pass.console, "\n I found ish_file!!\n Filename is [FOO.ish       ] ." + report +
                              " Filename is [FOO.ish       ] ." + report +
                              " Filename is [FOO.ish       ] ." + report +
                              " Filename is [BAR.ish       ] ." + report +
                              " Filename is [BAR.ish       ] ." + report);
  EXPECT_EQ(pass.result.ish_count, 5);
}

TEST(PassStages, TheVolumeReportCanComeFromALaterLine) {
  MemoryPass pass(
      "<<< FOO.LZH for ish file, volume 1 [ 12 lines]\r\n"
      "=== [ 412 lines]\r\n"
      "!!a [ 5 lines]\r\n"
      "---  (1/1)\r\n");
  EXPECT_EQ(pass.console,
            "\n I found ish_file!!\n"
            " Filename is [FOO.ish       ] . Line number of ish_file is    12 lines.\n"
            " This file is Multivolume file. (  412 lines)\n");
}

}  // namespace
}  // namespace peltrak
