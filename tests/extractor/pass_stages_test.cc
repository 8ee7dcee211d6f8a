// The stages working together in the pass: a header inside an open block, a name
// that must not be written, a header line that ends its own block, and the volumes
// of multi-volume postings one after the other.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "extractor/extract_blocks.h"
#include "tests/support/memory_pass.h"

namespace peltrak {
namespace {

using testing::dos;
using testing::MemoryFiles;
using testing::MemoryPass;

using Files = std::map<std::string, std::string>;

// `files` as text-mode output writes them.
Files dos_files(const Files& files) {
  Files out;
  for (const auto& [name, bytes] : files) out[name] = dos(bytes);
  return out;
}

TEST(PassStages, AHeaderInsideAnOpenBlock) {
  // A header that names a file closes the open one complete and opens its own; one that
  // names none leaves the open file taking the lines.
  struct {
    const char* what;
    std::string input;
    Files files;            // LF line ends
    std::string remainder;  // LF line ends, without the Ctrl-Z
    int ish_count;
    BlockMode block_mode;  // at the end: a closing line that is the last line ends nothing
    const char* console;
  } const cases[] = {
      {"a named header, with prose around",
       "prose\r\n<<< FOO.LZH for ish file [ 2 lines]\r\n!!aaa\r\n"
       "<<< BAR.LZH for ish file [ 2 lines]\r\n!!bbb\r\n---  (1/1)\r\nafter\r\n",
       {{"FOO.ish", "<<< FOO.LZH for ish file [ 2 lines]\n!!aaa\n"},
        {"BAR.ish", "<<< BAR.LZH for ish file [ 2 lines]\n!!bbb\n---  (1/1)\n"}},
       "prose\n<<< FOO.LZH for ish file [ 2 lines]\n<<< BAR.LZH for ish file [ 2 lines]\n"
       "after\n",
       2,
       BlockMode::kOutside,
       "\n I found ish_file!!\n"
       " Filename is [FOO.ish       ] . Line number of ish_file is     2 lines.\n"
       " Filename is [BAR.ish       ] . Line number of ish_file is     2 lines.\n"},
      {"a named header right after a line",
       "<<< A.LZH\n!!a\n<<< B.LZH\n!!b\n---  (1/1)\n",
       {{"A.ish", "<<< A.LZH\n!!a\n"}, {"B.ish", "<<< B.LZH\n!!b\n---  (1/1)\n"}},
       "<<< A.LZH\n<<< B.LZH\n",
       2,
       BlockMode::kInside,
       nullptr},
      {"a header that names no file",
       "<<< FOO.LZH\r\n!!a\r\n<<< FOOLZH\r\n!!b\r\n---  (1/1)\r\n",
       {{"FOO.ish", "<<< FOO.LZH\n!!a\n<<< FOOLZH\n!!b\n---  (1/1)\n"}},
       "<<< FOO.LZH\n<<< FOOLZH\n",
       1,
       BlockMode::kInside,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPass pass(c.input);
    EXPECT_EQ(pass.files.files, dos_files(c.files));
    EXPECT_EQ(pass.remainder, dos(c.remainder) + "\x1A");
    EXPECT_EQ(pass.result.ish_count, c.ish_count);
    if (c.console) {
      EXPECT_EQ(pass.console, c.console);
    }
    EXPECT_TRUE(pass.run.found_header);
    EXPECT_EQ(pass.run.block_mode, c.block_mode);
  }
}

TEST(PassStages, AProtectedNameKeepsItsBlockInTheRemainder) {
  // The target's or the remainder's name, in any case, is never written: the block stays
  // in the remainder, with one warning; the name still counts as announced.
  struct {
    const char* what;
    const char* protected_name;
    std::string input;  // the remainder receives it whole, as text-mode output writes it
  } const cases[] = {
      {"a [ header", "log.ish", "[   LOG.LZH\n!!x\n"},
      {"a <<< header, the name in another case", "log.ISH",
       "<<< LOG.LZH\n!!abc\n---  (1/1)\nafter\n"},
  };
  const std::string warning =
      "peltrak: Warning: [LOG.ish] is the target or the remainder file; its lines stay in the"
      " remainder\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFiles start;
    start.protected_names = {c.protected_name};
    MemoryPass pass(c.input, start);
    EXPECT_TRUE(pass.files.files.empty());
    EXPECT_EQ(pass.remainder, dos(c.input) + "\x1A");
    std::size_t at = pass.diagnostics.find(warning);
    ASSERT_NE(at, std::string::npos) << pass.diagnostics;
    EXPECT_EQ(pass.diagnostics.find("Warning", at + warning.size()), std::string::npos)
        << pass.diagnostics;
    EXPECT_EQ(pass.result.ish_count, 1);
  }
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

TEST(PassStages, VolumesTakeTheNextFreeNumberAndTheNextPostingStartsAtI01) {
  // A posting's volumes are FOO.i01, FOO.i02 ... in order, each the first free number from
  // where the last one stopped; a closing mark sends the next posting back to .i01.
  auto volume = [](const std::string& base, const std::string& mark) {
    return "<<< " + base + ".LZH for ish file [ 2 lines]\r\n===\r\n!!" + mark + "\r\n---  (" +
           mark + ")\r\n";
  };
  const std::string foo = "<<< FOO.LZH for ish file [ 2 lines]\r\n";
  const std::string bar = "<<< BAR.LZH for ish file [ 2 lines]\r\n";
  const std::string report =
      " Line number of ish_file is     2 lines.\n This file is Multivolume file. (    2 lines)\n";
  struct {
    const char* what;
    std::string input;
    std::set<std::string> taken;  // names that exist before the pass
    Files files;                  // as written
    std::string remainder;        // as written, without the Ctrl-Z
    int ish_count;
    std::string console;  // empty: not compared
  } const cases[] = {
      {"three volumes, then a posting of one",
       "<<< FOO.LZH\n===\n!!1\n---  (1/3)\n<<< FOO.LZH\n===\n!!2\n---  (2/3)\n"
       "<<< FOO.LZH\n===\n!!3\n---  (3/3)\n<<< BAR.LZH\n===\n!!4\n---  (1/1)\n",
       {},
       dos_files({{"FOO.i01", "<<< FOO.LZH\n===\n!!1\n---  (1/3)\n"},
                  {"FOO.i02", "<<< FOO.LZH\n===\n!!2\n---  (2/3)\n"},
                  {"FOO.i03", "<<< FOO.LZH\n===\n!!3\n---  (3/3)\n"},
                  {"BAR.i01", "<<< BAR.LZH\n===\n!!4\n---  (1/1)\n"}}),
       dos("<<< FOO.LZH\n<<< FOO.LZH\n<<< FOO.LZH\n<<< BAR.LZH\n"),
       4,
       ""},
      {"prose between volumes, and a taken name skipped",
       volume("FOO", "1/3") + "once more\r\n" + volume("FOO", "2/3") + volume("FOO", "3/3") +
           volume("BAR", "1/1") + volume("BAR", "2/2"),
       {"BAR.i02"},
       {{"FOO.i01", volume("FOO", "1/3")},
        {"FOO.i02", volume("FOO", "2/3")},
        {"FOO.i03", volume("FOO", "3/3")},
        {"BAR.i01", volume("BAR", "1/1")},
        {"BAR.i03", volume("BAR", "2/2")}},
       foo + "once more\r\n" + foo + foo + bar + bar,
       5,
       "\n I found ish_file!!\n Filename is [FOO.ish       ] ." + report +
           " Filename is [FOO.ish       ] ." + report + " Filename is [FOO.ish       ] ." + report +
           " Filename is [BAR.ish       ] ." + report + " Filename is [BAR.ish       ] ." + report},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFiles start;
    start.taken = c.taken;
    MemoryPass pass(c.input, start);
    EXPECT_EQ(pass.files.files, c.files);
    EXPECT_EQ(pass.remainder, c.remainder + "\x1A");
    EXPECT_EQ(pass.result.ish_count, c.ish_count);
    if (!c.console.empty()) {
      EXPECT_EQ(pass.console, c.console);
    }
  }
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
