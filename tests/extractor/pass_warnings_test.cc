// What the pass tells on standard error about what it could not do: a header that
// names no file, an ish file emptied again, a block that runs to the end of the log
// and the volumes of a multi-volume posting that the log lacks. Standard output and
// the files are the same as without these warnings.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "extractor/classify_block_line.h"
#include "extractor/extract_blocks.h"
#include "extractor/volume_ledger.h"
#include "tests/support/exact_line.h"
#include "tests/support/memory_pass.h"
#include "tests/support/run_fixture.h"
#include "tests/support/temp_dir.h"

namespace peltrak {
namespace {

using testing::dos;
using testing::ExactLine;
using testing::extract_blocks_in_memory;
using testing::MemoryFiles;
using testing::MemoryPass;

// A single-volume posting of `base` that ends at its closing mark.
std::string posting(const std::string& base) {
  return "<<< " + base + ".LZH [ 1 lines]\r\n!!x\r\n---  (1/1)\r\n";
}

// A volume of the multi-volume posting `base` with the mark `mark`, such as "1/3".
std::string volume(const std::string& base, const std::string& mark) {
  return "<<< " + base + ".LZH [ 1 lines]\r\n=== [ 1 lines]\r\n!!v\r\n---  end (" + mark + ")\r\n";
}

// Ten single-volume postings of `base`, three lines each.
std::string ten_postings(const std::string& base) {
  std::string log;
  for (int n = 0; n < 10; ++n) log += posting(base);
  return log;
}

struct WarningCase {
  const char* what;
  std::string input;
  // The whole text expected on standard error, in order; empty means that the pass must stay
  // silent.
  std::string diagnostics;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type; without it a failing case would be shown as raw bytes of the struct.
void PrintTo(const WarningCase& c, std::ostream* os) {
  *os << c.what;
}

class PassWarningTest : public ::testing::TestWithParam<WarningCase> {};

// One body serves every table below, so a new case is just a new row in the table whose suite fits
// it.
TEST_P(PassWarningTest, WarnsOnStandardErrorOnly) {
  const WarningCase& c = GetParam();
  MemoryPass pass(c.input);
  // Compares the full text instead of searching in it, so a surplus, repeated or misplaced warning
  // fails as well as a lacking one.
  EXPECT_EQ(pass.diagnostics, c.diagnostics) << c.what;
  // The console never shows a warning of the pass.
  EXPECT_EQ(pass.console.find("peltrak:"), std::string::npos) << c.what;
}

// Headers that name no file, and why; line numbers count line ends, not pieces.
const WarningCase kNoNameCases[] = {
    {"a base of nine characters", "prose\r\n<<< ABCDEFGHI.LZH [ 1 lines]\r\n!!x\r\n---  (1/1)\r\n",
     "peltrak: line 2: the header names no file (the name is longer than eight characters); "
     "the posting stays in the remainder\n"},
    {"a name that starts with '.'", "<<< .LZH\r\n!!x\r\n",
     "peltrak: line 1: the header names no file (the name starts with '.'); the posting stays "
     "in the remainder\n"},
    {"a header line too short", "<<< FOO\r\n!!x\r\n",
     "peltrak: line 1: the header names no file (the header line is too short to hold a name "
     "with its '.'); the posting stays in the remainder\n"},
    {"no '.' at all", "<<< README for everyone\r\n##x\r\n",
     "peltrak: line 1: the header names no file (the name has no '.' within its first nine "
     "characters); the posting stays in the remainder\n"},
    {"an ESC header, base of nine", "\x1b[<< ABCDEFGHI.LZH\r\n!!x\r\n",
     "peltrak: line 1: the header names no file (the name is longer than eight characters); "
     "the posting stays in the remainder\n"},
    {"after a line longer than a read", std::string(1500, 'p') + "\r\nq\rr\r\n<<< .A\r\n!!x\r\n",
     "peltrak: line 3: the header names no file (the name starts with '.'); the posting stays "
     "in the remainder\n"},
    {"inside an open block", "<<< FOO.LZH\r\n!!a\r\n<<< .LZH\r\n!!b\r\n---  (1/1)\r\n",
     "peltrak: line 3: the header names no file (the name starts with '.'); its lines go on "
     "into FOO.ish, open since line 1\n"},
};
INSTANTIATE_TEST_SUITE_P(HeadersNamingNoFile, PassWarningTest, ::testing::ValuesIn(kNoNameCases));

// Blocks that end, and blocks that run to the end of the log.
const WarningCase kOpenBlockCases[] = {
    {"a block that ends", "prose\r\n" + posting("FOO") + "after\r\n", ""},
    {"no closing line", "prose\r\n<<< SIG.LZH\r\n!!a\r\n---  (1/2)\r\nmessage\r\n!!b\r\n",
     "peltrak: SIG.ish (header at line 2) runs to the end of the log: no closing line was "
     "found\n"},
    {"the last line closes", "<<< SIG.LZH\r\n!!a\r\n---  (1/1)", ""},
    {"the last line does not close", "<<< SIG.LZH\r\n!!a\r\n---  (1/2)",
     "peltrak: SIG.ish (header at line 1) runs to the end of the log: no closing line was "
     "found\n"},
    {"the file of a later header", posting("A") + "<<< B.LZH\r\n!!b\r\n<<< C.LZH\r\n!!c\r\n",
     "peltrak: C.ish (header at line 6) runs to the end of the log: no closing line was "
     "found\n"},
};
INSTANTIATE_TEST_SUITE_P(OpenBlocks, PassWarningTest, ::testing::ValuesIn(kOpenBlockCases));

// A Ctrl-Z that more text follows is told once for each line that holds one, numbered by
// the line ends before it; one that only padding follows, not at all.
const WarningCase kCtrlZCases[] = {
    {"two captures joined", "a\r\nb\r\n\x1A" + posting("B") + "\x1A",
     "peltrak: line 3: a Ctrl-Z inside the log; the text after it was searched too\n"},
    {"the first byte",
     "\x1A"
     "a\r\n",
     "peltrak: line 1: a Ctrl-Z inside the log; the text after it was searched too\n"},
    {"in a line, and padding on two lines before the next capture",
     "a\r\nb\x1A"
     "c\r\n" +
         std::string(100, '\x1A') + "\r\n\x1A\x1A\r\nd\r\n",
     "peltrak: line 2: a Ctrl-Z inside the log; the text after it was searched too\n"
     "peltrak: line 3: a Ctrl-Z inside the log; the text after it was searched too\n"
     "peltrak: line 4: a Ctrl-Z inside the log; the text after it was searched too\n"},
    {"padding only", "a\r\n\x1A\x1A\r\n\x1A\n\r", ""},
};
INSTANTIATE_TEST_SUITE_P(CtrlZInside, PassWarningTest, ::testing::ValuesIn(kCtrlZCases));

// Ish files emptied for a later posting of the same name: a name goes to FOO.is2 to FOO.is9
// first, and only FOO.is9 is ever emptied again; volumes are never emptied.
const WarningCase kEmptiedCases[] = {
    {"two names", posting("A") + posting("B"), ""},
    {"a name posted twice", posting("GAME") + "prose\r\n" + posting("game"), ""},
    {"eleven times", ten_postings("A") + posting("A"),
     "peltrak: A.is9 was written from line 25 and is emptied for the posting at line 28\n"
     "peltrak: A.is9 was written from line 28 and is emptied for the posting at line 31\n"},
    {"volumes of one name", volume("V", "1/2") + volume("V", "2/2") + volume("V", "1/1"),
     "peltrak: V.LZH: volume 1 of 1 came again at line 9 (first at line 1); written to V.i03\n"},
};
INSTANTIATE_TEST_SUITE_P(EmptiedFiles, PassWarningTest, ::testing::ValuesIn(kEmptiedCases));

// Multi-volume postings whose volumes the log lacks.
const WarningCase kVolumeCases[] = {
    {"complete", volume("BIGARC", "1/3") + volume("BIGARC", "2/3") + volume("BIGARC", "3/3"), ""},
    {"the middle one missing", volume("BIGARC", "1/3") + "chat\r\n" + volume("BIGARC", "3/3"),
     "peltrak: BIGARC: volume 2 of 3 is not in this log (volumes found at lines 1, 6)\n"},
    {"only the first", volume("B", "1/3"),
     "peltrak: B.i01 (header at line 1) runs to the end of the log: no closing line was found\n"
     "peltrak: B: volume 2 of 3 is not in this log (volume found at line 1)\n"
     "peltrak: B: volume 3 of 3 is not in this log (volume found at line 1)\n"},
    {"the bases differ in case only", volume("big", "2/2") + volume("BIG", "1/2"),
     "peltrak: BIG.i02 (header at line 5) runs to the end of the log: no closing line was "
     "found\n"},
    {"two postings, one complete", volume("A", "1/1") + volume("B", "2/2"),
     "peltrak: B: volume 1 of 2 is not in this log (volume found at line 5)\n"},
    {"marks that are not plain numbers",
     volume("N", "1/3") + volume("N", "x/3") + volume("N", "0/3") + volume("N", "03/03"),
     "peltrak: N: volume 2 of 3 is not in this log (volumes found at lines 1, 5, 9, 13)\n"},
    {"counts above 99 are ignored", volume("H", "1/100") + volume("H", "100/100"), ""},
    {"a single-volume posting's mark", posting("S") + "<<< S.LZH\r\n!!x\r\n---  (2/3)\r\n",
     "peltrak: S.is2 (header at line 4) runs to the end of the log: no closing line was "
     "found\n"},
};
INSTANTIATE_TEST_SUITE_P(MissingVolumes, PassWarningTest, ::testing::ValuesIn(kVolumeCases));

// Volumes whose number a volume of the same name carried before: each told once, by the
// line of its header, with the file it went to.
const WarningCase kRepeatedVolumeCases[] = {
    {"the same volume pasted twice",
     volume("MID", "1/3") + volume("MID", "2/3") + "chat\r\n" + volume("MID", "2/3") +
         volume("MID", "3/3"),
     "peltrak: MID.LZH: volume 2 of 3 came again at line 10 (first at line 5); written to "
     "MID.i03\n"},
    {"a second posting of the name in volumes",
     volume("A", "1/2") + volume("A", "2/2") + volume("a", "1/2") + volume("a", "2/2"),
     "peltrak: a.LZH: volume 1 of 2 came again at line 9 (first at line 1); written to a.i03\n"
     "peltrak: a.LZH: volume 2 of 2 came again at line 13 (first at line 5); written to a.i04\n"},
    {"a third time names the first",
     volume("X", "1/2") + volume("X", "1/2") + volume("X", "1/2") + volume("X", "2/2"),
     "peltrak: X.LZH: volume 1 of 2 came again at line 5 (first at line 1); written to X.i02\n"
     "peltrak: X.LZH: volume 1 of 2 came again at line 9 (first at line 1); written to X.i03\n"},
    {"volumes out of order: each number's first volume, by its header",
     volume("O", "2/3") + volume("O", "1/3") + volume("O", "3/3") + volume("O", "2/3") +
         volume("O", "3/3") + volume("O", "1/3"),
     "peltrak: O.LZH: volume 2 of 3 came again at line 13 (first at line 1); written to O.i04\n"
     "peltrak: O.LZH: volume 3 of 3 came again at line 17 (first at line 9); written to O.i05\n"
     "peltrak: O.LZH: volume 1 of 3 came again at line 21 (first at line 5); written to O.i06\n"
     "peltrak: O.i06 (header at line 21) runs to the end of the log: no closing line was "
     "found\n"},
    {"a volume that repeats its own mark is one volume",
     "<<< R.LZH [ 1 lines]\r\n=== [ 1 lines]\r\n!!v\r\n---  end (1/2)\r\n---  again (1/2)\r\n" +
         volume("R", "2/2"),
     ""},
    {"the repeat's mark on the last line",
     volume("L", "1/1") + "<<< L.LZH [ 1 lines]\r\n=== [ 1 lines]\r\n!!v\r\n---  end (1/1)",
     "peltrak: L.LZH: volume 1 of 1 came again at line 5 (first at line 1); written to L.i02\n"},
    {"a name with a blank",
     "<<< MY FILE.LZH [ 1 lines]\r\n===\r\n!!v\r\n---  (1/2)\r\n"
     "<<< MY FILE.LZH [ 1 lines]\r\n===\r\n!!v\r\n---  (1/2)\r\n",
     "peltrak: MY FILE.LZH: volume 1 of 2 came again at line 5 (first at line 1); written to "
     "MY FILE.i02\n"
     "peltrak: MY FILE.i02 (header at line 5) runs to the end of the log: no closing line was "
     "found\n"
     "peltrak: MY FILE: volume 2 of 2 is not in this log (volumes found at lines 1, 5)\n"},
};
// File numbers follow arrival and not the mark: the second "2/3" of MID is the third volume met,
// hence MID.i03. The line given as first stays that of the earliest volume, even on a third
// coming. The last case fixes the order of the kinds: repeats during the pass, then the block left
// open, then the lacking volumes.
INSTANTIATE_TEST_SUITE_P(RepeatedVolumes, PassWarningTest,
                         ::testing::ValuesIn(kRepeatedVolumeCases));

// Volumes are counted by the marks read, not by the files written: the last volume is refused too,
// yet volume 2 is not reported as lacking. It asks for MID.i02 again because the refused one
// before it used up no number.
TEST(PassWarnings, ARepeatedVolumeWhoseFileIsRefusedSaysItsLinesStay) {
  MemoryFiles start;
  start.protected_names.insert("MID.i02");
  MemoryPass pass(volume("MID", "1/2") + volume("MID", "1/2") + volume("MID", "2/2"), start);
  // The refusal comes at the header, before the mark is read, so it stands ahead of the repeat
  // warning for the same volume.
  EXPECT_EQ(pass.diagnostics,
            "peltrak: Warning: [MID.i02] is the target or the remainder file; its lines stay in "
            "the remainder\n"
            "peltrak: MID.LZH: volume 1 of 2 came again at line 5 (first at line 1); its lines "
            "stay in the remainder\n"
            "peltrak: Warning: [MID.i02] is the target or the remainder file; its lines stay in "
            "the remainder\n");
}

// A file that was there before the pass is replaced under its own name instead of pushing the
// posting on to GAME.is2, unlike a file the pass wrote itself.
TEST(PassWarnings, AFileFromBeforeThePassIsNamedAsExisting) {
  MemoryFiles start;
  start.files["GAME.ish"] = "from an earlier run";
  MemoryPass pass("prose\r\n" + posting("GAME"), start);
  EXPECT_EQ(pass.diagnostics,
            "peltrak: GAME.ish already exists and is replaced by the posting at line 2\n");
  // The new file holds the posting from header to closing line with its CR LF kept, and nothing of
  // the old text or of the prose before it.
  EXPECT_EQ(pass.files.files["GAME.ish"], posting("GAME"));
}

// Volumes differ here from single files: an existing V.i01 keeps its text, so there is nothing to
// warn about.
TEST(PassWarnings, AVolumeBesideAnExistingFileEmptiesNothing) {
  MemoryFiles start;
  start.files["V.i01"] = "kept";
  MemoryPass pass(volume("V", "1/1"), start);
  EXPECT_EQ(pass.diagnostics, "");
  EXPECT_EQ(pass.files.files["V.i01"], "kept");
}

// A failed creation has emptied nothing, so that word must not appear; the rest of the text is
// left open and is printed if the check fails.
TEST(PassWarnings, AFileThatCouldNotBeCreatedIsNotSaidToBeEmptied) {
  MemoryFiles start;
  start.taken = {"DIR.ish"};
  MemoryPass taken(posting("DIR"), start);
  EXPECT_EQ(taken.diagnostics.find("emptied"), std::string::npos) << taken.diagnostics;
}

TEST(PassWarnings, AnEmptiedFileIsToldAfterItsHeadersConsoleLine) {
  // Standard output and standard error into one text, as on a screen.
  MemoryFiles files;
  RunState run;
  std::string remainder, screen;
  // The same string is passed for the console and for the diagnostics, which makes their relative
  // order visible; with two strings a warning that came too early would go unnoticed.
  extract_blocks_in_memory(ten_postings("A"), run, files, &remainder, &screen, &screen);
  std::string expected = "\n I found ish_file!!\n";
  // A.is9 stands twice, for the ninth and the tenth posting. The warning is added after the loop
  // because it belongs behind the tenth posting's console line.
  for (const char* name :
       {"A.ish", "A.is2", "A.is3", "A.is4", "A.is5", "A.is6", "A.is7", "A.is8", "A.is9", "A.is9"})
    expected += " Filename is [" + std::string(name) +
                "         ] . Line number of ish_file is     1 lines.\n";
  expected += "peltrak: A.is9 was written from line 25 and is emptied for the posting at line 28\n";
  EXPECT_EQ(screen, expected);
}

TEST(PassWarnings, TheWarningsChangeNoOutput) {
  // Brings several warnings into one log: B lacks volumes 2 and 3, and the eleven-character name
  // gives no file.
  const std::string input = volume("B", "1/3") + "<<< TOOLONGNAME.LZH\r\n!!x\r\n" + posting("A") +
                            posting("A") + "mail\r\n";
  MemoryPass pass(input);
  MemoryFiles files;
  RunState run;
  std::string remainder, console;
  // This run is given no place for diagnostics; everything else matches the run above.
  extract_blocks_in_memory(input, run, files, &remainder, &console);
  // Guards the comparisons below, which would prove nothing if the input gave no warning.
  EXPECT_FALSE(pass.diagnostics.empty());
  EXPECT_EQ(pass.console, console);
  EXPECT_EQ(pass.remainder, remainder);
  EXPECT_EQ(pass.files.files, files.files);
}

struct MarkCase {
  const char* mark;  // what follows "---  "
  // Both numbers are 0 when the mark is not taken; one bad half discards the other, as in
  // "(1/100)", which gives 0 and 0 and not 1 and 0.
  int number;
  int count;
};

void PrintTo(const MarkCase& c, std::ostream* os) {
  *os << c.mark;
}

class ReadMarkNumbersTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(ReadMarkNumbersTest, TakesPlainNumbersFromOneToNinetyNine) {
  const MarkCase& c = GetParam();
  ExactLine line(std::string("---  ") + c.mark + "\n");
  VolumeMark mark;
  bool closing = false;
  // Finding a mark is looser than reading its numbers: even "(a/3)" and the unclosed "(1/3" must
  // be found here. It is an ASSERT because the reading below needs the mark this call fills in.
  ASSERT_TRUE(
      find_volume_mark(line.view(), kDashMarkColumns, MarkRule::kDashLine, 0, &closing, &mark))
      << c.mark;
  MarkNumbers numbers = read_mark_numbers(line.view(), mark);
  EXPECT_EQ(numbers.number, c.number) << c.mark;
  EXPECT_EQ(numbers.count, c.count) << c.mark;
}

const MarkCase kMarkCases[] = {
    {"(1/3)", 1, 3},  {"(12/99)", 12, 99}, {"(03/07)", 3, 7}, {"(99/99)", 99, 99},
    {"(0/3)", 0, 0},  {"(1/100)", 0, 0},   {"(4/3)", 0, 0},   {"( 1/3)", 0, 0},
    {"(1/3 )", 0, 0}, {"(1/+3)", 0, 0},    {"(a/3)", 0, 0},   {"(1/3", 0, 0},
    {"(1/)3)", 0, 0}, {"(100/100)", 0, 0},
};
// The limits are 1 and 99, and the number may not exceed the count, so "(4/3)" fails. Leading
// zeros are accepted, but blanks and signs are not, though the usual C conversions would let them
// pass before a number.
INSTANTIATE_TEST_SUITE_P(Marks, ReadMarkNumbersTest, ::testing::ValuesIn(kMarkCases));

using testing::RunFixture;
using testing::write_file;

TEST_F(RunFixture, WarnsOnStandardErrorOfEveryIshNameItReplaces) {
  for (const char* name : {"A.ish", "B.ish", "C.ish"}) write_file(name, "earlier");
  write_file("THREE.LOG", posting("A") + posting("B") + posting("C"));
  run({"THREE.LOG", "THREE.TXT"});
  EXPECT_TRUE(warned("peltrak: A.ish already exists and is replaced by the posting at line 1\n"));
  EXPECT_TRUE(warned("peltrak: B.ish already exists and is replaced by the posting at line 4\n"));
  EXPECT_TRUE(warned("peltrak: C.ish already exists and is replaced by the posting at line 7\n"));
  EXPECT_EQ(platform.console_text.find("peltrak:"), std::string::npos);
}

}  // namespace
}  // namespace peltrak
