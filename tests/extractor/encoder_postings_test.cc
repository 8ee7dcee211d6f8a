// Postings as a Unix ish encoder writes them, real ones from tests/data/realish/ and
// others laid out as it lays them out: a title opens a posting only before three
// identical data lines, each line inside is routed by its shape, and a posting ends at
// its mark (n/n), after its mark (n-1/n), or is cut off; its long names; a base name
// posted twice; control bytes in a header's name.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "extractor/encoder_lines.h"
#include "tests/support/exact_line.h"
#include "tests/support/memory_pass.h"

namespace peltrak {
namespace {

using testing::dos;
using testing::ExactLine;
using testing::MemoryFiles;
using testing::MemoryPass;

const std::string kEsc(1, '\x1b');
const std::string kGreen = kEsc + "[32m", kReset = kEsc + "[m";

// The encoder's title of `name` announcing `lines` lines.
std::string title(const std::string& name, int lines, const std::string& os = "UNIX") {
  return "<<< " + name + " for " + os + " ( use shift_jis ish ) [ " + std::to_string(lines) +
         " lines ] UNIX Ver2.01a5 >>>\n";
}

// Data line `i` of `width` bytes: the first three are one line, the others differ.
std::string data_line(int i, std::size_t width = 78) {
  std::string head = i < 3 ? "!!" : std::string(1, static_cast<char>('%' + i % 40)) + "q";
  return head + std::string(width - head.size(), static_cast<char>('A' + (i < 3 ? 0 : i % 26))) +
         "\n";
}

// The line mark of line `i` of `n`.
std::string mark(const std::string& name, int i, int n) {
  return "--- " + name + " (" + std::to_string(i) + "/" + std::to_string(n) + ") ---\n";
}

// A posting as the encoder lays it out, `lines` lines in all: its title (and for a volume
// `part` of it, its Part line), data lines, and a line mark at every 50th line and the last.
std::string shaped(const std::string& name, int lines, const std::string& part = "") {
  std::string text = title(name, part.empty() ? lines : 1000);
  int line = 1;
  if (!part.empty()) {
    text += "<<< Part " + part + " [ " + std::to_string(lines) + " lines ] >>>\n";
    ++line;
  }
  for (int i = 0; ++line <= lines; ++i)
    text += line % 50 == 0 || line == lines ? mark(name, line, lines) : data_line(i);
  return text;
}

// The lines of the real encoder's file `path` under tests/data/realish/, LF line ends.
std::string realish(const std::string& path) {
  std::ifstream in(std::string(PELTRAK_SOURCE_DIR) + "/tests/data/realish/" + path,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Its first line.
std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n') + 1);
}

// The message that follows a posting in a capture: none of it is the posting's.
const std::string kReply =
    "From: someone\nSubject: Re: the files\n\n> did they arrive?\nthey did, thanks\n"
    "NO CARRIER\n\nCONNECT 2400\n";

TEST(EncoderLines, ReadsTitlesPartLinesAndColour) {
  ExactLine title_line(title("report2024.tar.gz", 25));
  ASSERT_TRUE(read_encoder_title(title_line.view()));
  EXPECT_EQ(read_encoder_title(title_line.view())->name, "report2024.tar.gz");
  EXPECT_EQ(read_encoder_title(title_line.view())->lines, 25);
  for (const char* os : {"MS-DOS or Human68K", "CP/M or MSX-DOS"})
    EXPECT_TRUE(read_encoder_title(ExactLine(title("A.LZH", 3, os)).view())) << os;
  // The specified header has the same opening, but is no title written whole.
  ExactLine specified("<<< ABCDEFGHI.LZH for ish file [ 3 lines]\n");
  EXPECT_TRUE(encoder_title_name(specified.view()));
  EXPECT_FALSE(read_encoder_title(specified.view()));
  for (const char* no_title :
       {"<<< README for UNIX\n", "<<< .gz for UNIX\n", "<<< a. for X\n", "<<<  A.B for X\n",
        "<<< A.B  for X\n", "<<< A.B for  ( use sjis ish ) [ 3 lines ]\n"})
    EXPECT_FALSE(read_encoder_title(ExactLine(no_title).view())) << no_title;
  // A name longer than a file system allows is still a title's: the file system refuses it.
  EXPECT_TRUE(
      encoder_title_name(ExactLine("<<< " + std::string(300, 'a') + ".gz for U\n").view()));

  ExactLine part("<<< Part 2/3 [ 79 lines ] >>>" + kEsc + "[m \n");
  ASSERT_TRUE(read_part_line(part.view()));
  EXPECT_EQ(read_part_line(part.view())->number, 2);
  EXPECT_EQ(read_part_line(part.view())->volumes, 3);
  EXPECT_EQ(read_part_line(part.view())->lines, 79);
  for (const char* no_part : {"<<< Part 2/3 [ 79 lines ]\n", "<<< Part 2 [ 79 lines ] >>>\n",
                              "<<< Part 2/3 [ 79 lines ] >>> x\n", "<<< Part /3 [ 7 lines ] >>>\n"})
    EXPECT_FALSE(read_part_line(ExactLine(no_part).view())) << no_part;

  std::string out;
  ExactLine coloured(kGreen + kEsc + "[1;5m--- A.B (2/2) ---" + kReset + "\n");
  EXPECT_EQ(without_colour(coloured.view(), out).text(), "--- A.B (2/2) ---\n");
  EXPECT_EQ(without_leading_colour(coloured.view()).text(), "--- A.B (2/2) ---" + kReset + "\n");
  ExactLine no_colour(kEsc + "[3x<<< A.B\n");
  EXPECT_EQ(without_colour(no_colour.view(), out).text(), no_colour.view().text());
}

// A line's shape is judged by its body: without colour at its start, and without its line
// end, CRs, blanks and colour sequences at its end.
TEST(EncoderLines, JudgesDataLinesAndMarksByTheirBodies) {
  const struct {
    std::string line;
    std::size_t body;
  } kBodies[] = {
      {std::string(78, 'a') + "\n", 78},
      {std::string(79, 'a') + "\r\r\n", 79},
      {kEsc + "[0m" + std::string(78, 'a') + " \n", 78},
      {std::string(78, 'a') + kReset + "  " + kReset + "\n", 78},
      {std::string(77, 'a') + "\n", 77},
  };
  for (const auto& c : kBodies) EXPECT_EQ(line_body(ExactLine(c.line).view()).size(), c.body);
  EXPECT_TRUE(is_data_body(std::string(79, 'x')));
  EXPECT_FALSE(is_data_body(std::string(80, 'x')));

  std::string_view marked = "--- A.LZH (50/51) ---";
  ASSERT_TRUE(read_line_mark(marked, "A.LZH"));
  EXPECT_EQ(read_line_mark(marked, "A.LZH")->number, 50);
  EXPECT_EQ(read_line_mark(marked, "A.LZH")->count, 51);
  for (std::string_view other :
       {"--- B.LZH (50/51) ---", "--- A.LZH (50/51) --- x", "---  (1/1)", "--- A.LZH (50/) ---"})
    EXPECT_FALSE(read_line_mark(other, "A.LZH")) << other;
}

// Real postings, among messages, come out byte for byte: the jis8 volumes' first data lines
// and the posting whose title announces one line more than it writes among them.
struct RealSample {
  const char* folder;
  std::vector<const char*> files;  // its volumes in order, or its one file
};

const RealSample kRealSamples[] = {
    {"multi-volume-shift-jis", {"ARCHIVE.i01", "ARCHIVE.i02", "ARCHIVE.i03"}},
    {"multi-volume-jis7-esc-title", {"TOOLS.i01", "TOOLS.i02", "TOOLS.i03"}},
    {"multi-volume-jis8", {"DATA8.i01", "DATA8.i02", "DATA8.i03", "DATA8.i04"}},
    {"esc-title-single", {"SMALL.ish"}},
    {"long-name-single", {"report2024.tar.ish"}},
    {"count-one-over-single", {"EDGE.ish"}},
    {"non-kana-single", {"NK.ish"}},
};

TEST(EncoderPostings, RealPostingsComeOutByteForByte) {
  for (const RealSample& sample : kRealSamples) {
    SCOPED_TRACE(sample.folder);
    std::string log = "From: the sender\nhere they are\n", rest = log;
    for (const char* file : sample.files) {
      std::string posting = realish(std::string(sample.folder) + "/" + file);
      log += posting + "between the volumes\n";
      rest += first_line(posting) + "between the volumes\n";
    }
    MemoryPass pass(dos(log + kReply));
    for (const char* file : sample.files)
      EXPECT_EQ(pass.files.files[file], dos(realish(std::string(sample.folder) + "/" + file)))
          << file;
    EXPECT_EQ(pass.files.files.size(), sample.files.size());
    EXPECT_EQ(pass.remainder, dos(rest + kReply) + "\x1A");
    EXPECT_EQ(pass.diagnostics, "");
    EXPECT_TRUE(pass.run.found_header);
  }
}

// A title opens a posting only when the three lines after it (after its Part line, in a
// volume) are one data line three times; otherwise it opens nothing, as if it were prose.
struct TitleCase {
  const char* what;
  std::string after;  // the lines after the title
  bool posting;
};

const TitleCase kTitleCases[] = {
    {"a bulletin's banner", "!! Please report bugs !!\n", false},
    {"a separator", "=====\n!!!!\n", false},
    {"the end of the log", "", false},
    {"two data lines, then prose", data_line(0) + data_line(0) + "prose\n", false},
    {"the third data line differs", data_line(0) + data_line(0) + data_line(5), false},
    {"data lines too short",
     std::string(77, '!') + "\n" + std::string(77, '!') + "\n" + std::string(77, '!') + "\n",
     false},
    {"a Part line, then prose", "<<< Part 1/2 [ 9 lines ] >>>\nprose\n", false},
    {"a Part line after the data", data_line(0) + "<<< Part 1/2 [ 9 lines ] >>>\n", false},
    {"three identical data lines", data_line(0) + data_line(0) + data_line(0), true},
    {"the host's colour reset on the first",
     kEsc + "[0m" + data_line(0) + data_line(0) + data_line(0), true},
    {"a blank a capture added", data_line(0).insert(78, " ") + data_line(0) + data_line(0), true},
    {"a Part line, then three",
     "<<< Part 1/2 [ 9 lines ] >>>\n" + data_line(0) + data_line(0) + data_line(0), true},
};

TEST(EncoderPostings, ATitleIsAPostingOnlyBeforeThreeIdenticalDataLines) {
  for (const TitleCase& c : kTitleCases) {
    SCOPED_TRACE(c.what);
    std::string log = "prose\n" + title("GAME.LZH", 40) + c.after;
    MemoryPass pass(dos(log));
    EXPECT_EQ(pass.run.found_header, c.posting);
    EXPECT_EQ(pass.files.files.size(), c.posting ? 1u : 0u);
    if (c.posting) continue;
    EXPECT_EQ(pass.console, "\n");
    EXPECT_EQ(pass.remainder, dos(log) + "\x1A");
    EXPECT_EQ(pass.diagnostics,
              "peltrak: 1 line in the encoder's title form has no posting after it (line 2); it "
              "stays in the remainder\n");
  }
}

TEST(EncoderPostings, TitlesWithoutPostingsAreListedOnce) {
  std::string log;
  for (int i = 0; i < 12; ++i) log += title("GAME.LZH", 40) + "!! Please report bugs !!\n";
  MemoryPass pass(dos(log + shaped("REAL.LZH", 6)));
  EXPECT_EQ(pass.files.files.size(), 1u);
  EXPECT_EQ(pass.diagnostics,
            "peltrak: 12 lines in the encoder's title form have no posting after them (lines 1, "
            "3, 5, 7, 9, 11, 13, 15, 17, 19, ...); they stay in the remainder\n");
}

// Where a posting ends: at its mark (n/n); after its mark (n-1/n), at a line of no posting's
// shape; anywhere else it is cut off there, and the lines from there on are no part of it.
struct EndCase {
  const char* what;
  std::string posting;  // the posting's lines, which its ish file must hold
  std::string after;    // the lines after it, all of them in the remainder
  std::string diagnostics;
};

// `text` without its line `n`, counted from 1; up to its line `n` alone with `keep_up_to`.
std::string drop_line(std::string text, int n, bool keep_up_to = false) {
  std::size_t at = 0;
  for (int i = 1; i < n; ++i) at = text.find('\n', at) + 1;
  if (keep_up_to) return text.substr(0, text.find('\n', at) + 1);
  return text.erase(at, text.find('\n', at) + 1 - at);
}

// A posting of 120 lines up to its line 49, and up to its mark at line 50.
const std::string kCut = drop_line(shaped("CUT.LZH", 120), 49, true);
const std::string kCutAtMark = drop_line(shaped("CUT.LZH", 120), 50, true);
const std::string kOneOver = drop_line(shaped("A.LZH", 51), 50, true);  // ends (50/51)

const EndCase kEndCases[] = {
    {"its mark (n/n)", shaped("A.LZH", 60), "!! Please report bugs !!\n" + kReply, ""},
    {"its mark (n-1/n), then a message", kOneOver, kReply, ""},
    {"its mark (n-1/n), the log's last line", kOneOver, "", ""},
    {"a message after a data line", kCut, kReply,
     "peltrak: CUT.ish (header at line 2) was cut off at line 51: 49 of its 120 lines came "
     "before line 51\n"},
    {"a message after another mark", kCutAtMark, kReply,
     "peltrak: CUT.ish (header at line 2) was cut off at line 52: 50 of its 120 lines came "
     "before line 52\n"},
    {"a Ctrl-Z inside the log, a capture joined after it", kCut, "\x1A" + kReply,
     "peltrak: line 51: a Ctrl-Z inside the log; the text after it was searched too\n"
     "peltrak: CUT.ish (header at line 2) was cut off at line 51: 49 of its 120 lines came "
     "before line 51\n"},
    {"data to the end of the log", kCut, "",
     "peltrak: CUT.ish (header at line 2) runs to the end of the log: no closing line was "
     "found\n"},
    // A title of 78 bytes, a data line's length: it is judged a title first.
    {"another posting's title", kCut, shaped("NEXT1234.LZH", 5) + "after\n",
     "peltrak: CUT.ish (header at line 2) was cut off at line 51: 49 of its 120 lines came "
     "before line 51\n"},
    {"a header of another form", kCut, "<<< OTHER.LZH for ish file [ 2 lines]\n!!ab\n---  (1/1)\n",
     "peltrak: CUT.ish (header at line 2) was cut off at line 51: 49 of its 120 lines came "
     "before line 51\n"},
    {"its mark (n/n) after a line lost", drop_line(shaped("A.LZH", 60), 6), "after\n",
     "peltrak: A.ish (header at line 2) holds 59 lines; its header announced 60\n"},
};

TEST(EncoderPostings, EndsWhereItsShapeEnds) {
  for (const EndCase& c : kEndCases) {
    SCOPED_TRACE(c.what);
    MemoryPass pass(dos("prose\n" + c.posting + c.after));
    std::string name = c.posting.substr(4, c.posting.find('.') - 4) + ".ish";
    EXPECT_EQ(pass.files.files[name], dos(c.posting));
    std::string rest = "prose\n" + first_line(c.posting) + c.after;
    if (c.after.rfind("<<< NEXT", 0) == 0) {
      rest = "prose\n" + first_line(c.posting) + first_line(c.after) + "after\n";
      ASSERT_EQ(first_line(c.after).size(), kShortDataLine + 1);
      EXPECT_EQ(pass.files.files["NEXT1234.ish"], dos(shaped("NEXT1234.LZH", 5)));
    } else if (c.after.rfind("<<< OTHER", 0) == 0) {
      rest = "prose\n" + first_line(c.posting) + first_line(c.after);
      EXPECT_EQ(pass.files.files["OTHER.ish"], dos(c.after));
    }
    EXPECT_EQ(pass.remainder, dos(rest) + "\x1A");
    EXPECT_EQ(pass.diagnostics, c.diagnostics);
  }
}

// Inside a posting only its shape counts: data lines that begin as the header lines of other
// forms do, and coloured marks, stay in its file alone.
TEST(EncoderPostings, DataLinesThatLookLikeHeadersStayInTheFile) {
  std::string posting = shaped("A.LZH", 12);
  for (const std::string& head : {std::string("<<<"), std::string("[  "), kEsc + "[7",
                                  std::string("---"), std::string("===")}) {
    SCOPED_TRACE(head);
    std::string text = posting;
    std::size_t sixth = 0;
    for (int i = 0; i < 6; ++i) sixth = text.find('\n', sixth) + 1;
    text.replace(sixth, head.size(), head);
    MemoryPass pass(dos(text + "after\n"));
    EXPECT_EQ(pass.files.files["A.ish"], dos(text));
    EXPECT_EQ(pass.remainder, dos(first_line(text) + "after\n") + "\x1A");
    EXPECT_EQ(pass.diagnostics, "");
  }
  // A coloured posting whose closing mark is the log's last line.
  std::string coloured = kGreen + title("C.GZ", 6).insert(title("C.GZ", 6).size() - 1, kReset);
  for (int i = 0; i < 4; ++i) coloured += data_line(i < 3 ? 0 : i);
  coloured += kGreen + "--- C.GZ (6/6) ---" + kReset;
  MemoryPass pass(dos(coloured));
  EXPECT_EQ(pass.files.files["C.ish"], dos(coloured));
  EXPECT_EQ(pass.diagnostics, "");
}

// A title that opens nothing, inside a block of another form, is a line of that block; the
// lines held after it are judged again, and a title among them may open its posting.
TEST(EncoderPostings, HeldLinesAreJudgedAgainWhenTheTitleOpensNothing) {
  std::string block = "<<< OTHER.LZH for ish file [ 2 lines]\n!!ab\n";
  std::string lone = title("LONE.LZH", 9) + data_line(0);
  MemoryPass pass(dos(block + lone + "---  (1/1)\n" + title("X.LZH", 9) + shaped("B.LZH", 5)));
  EXPECT_EQ(pass.files.files["OTHER.ish"], dos(block + lone + "---  (1/1)\n"));
  EXPECT_EQ(pass.files.files["B.ish"], dos(shaped("B.LZH", 5)));
  EXPECT_EQ(pass.remainder, dos("<<< OTHER.LZH for ish file [ 2 lines]\n" + first_line(lone) +
                                title("X.LZH", 9) + first_line(shaped("B.LZH", 5))) +
                                "\x1A");
  EXPECT_EQ(pass.diagnostics,
            "peltrak: 2 lines in the encoder's title form have no posting after them (lines 3, "
            "6); they stay in the remainder\n");
}

TEST(EncoderPostings, TheMissingVolumeIsTakenFromThePartLines) {
  // Line marks such as (50/55) are no volume marks: volume 50 of 55 is never missing.
  MemoryPass pass(
      dos(shaped("ARCHIVE.LZH", 55, "1/3") + "chat\n" + shaped("ARCHIVE.LZH", 9, "3/3")));
  EXPECT_EQ(pass.diagnostics,
            "peltrak: ARCHIVE: volume 2 of 3 is not in this log (volumes found at lines 1, 57)\n");
  EXPECT_NE(pass.files.files["ARCHIVE.i01"].find("(50/55)"), std::string::npos);
  EXPECT_EQ(pass.files.files.size(), 2u);
}

TEST(EncoderPostings, APartLineWithoutItsTitleIsAnAngleLine) {
  MemoryPass pass(
      dos("<<< FOO.LZH [ 1 lines]\n!!a\n<<< Part 1/2 [ 9 lines ] >>>\n!!b\n"
          "---  (1/1)\n"));
  // It is a "<<< " header that names no file: to both files, the block going on.
  EXPECT_EQ(pass.files.files.size(), 1u);
  EXPECT_EQ(pass.files.files["FOO.ish"],
            dos("<<< FOO.LZH [ 1 lines]\n!!a\n<<< Part 1/2 [ 9 lines ] >>>\n!!b\n---  (1/1)\n"));
  EXPECT_EQ(pass.remainder, dos("<<< FOO.LZH [ 1 lines]\n<<< Part 1/2 [ 9 lines ] >>>\n") + "\x1A");
}

TEST(EncoderPostings, ALongNameIsNamedAsTheEncoderNamesItsFile) {
  const std::string name = "a-rather-long-report-of-the-year-2024.tar.gz";
  std::string single = shaped(name, 8);
  std::string vol = shaped(name, 7, "1/1");
  MemoryPass pass(dos(single + "prose\n" + vol + "after\n"));
  EXPECT_EQ(pass.files.files["a-rather-long-report-of-the-year-2024.tar.ish"], dos(single));
  EXPECT_EQ(pass.files.files["a-rather-long-report-of-the-year-2024.tar.i01"], dos(vol));
  EXPECT_EQ(pass.console,
            "\n I found ish_file!!\n"
            " Filename is [a-rather-long-report-of-the-year-2024.tar.ish] . Line number of "
            "ish_file is     8 lines.\n"
            " Filename is [a-rather-long-report-of-the-year-2024.tar.ish] . Line number of "
            "ish_file is  1000 lines.\n"
            " This file is Multivolume file. (    7 lines)\n");
  EXPECT_EQ(pass.diagnostics, "");
  EXPECT_EQ(pass.remainder,
            dos(first_line(single) + "prose\n" + first_line(vol) + "after\n") + "\x1A");
}

TEST(EncoderPostings, ANameThe83RuleFindsKeepsIt) {
  MemoryPass pass(dos(shaped("FOO.LZH", 6) + shaped(".profile.gz", 6)));
  EXPECT_EQ(pass.files.files.count("FOO.ish"), 1u);
  EXPECT_EQ(pass.files.files.size(), 1u);  // a name that starts with '.' names no file
  EXPECT_EQ(pass.diagnostics,
            "peltrak: line 7: the header names no file (the name starts with "
            "'.'); the posting stays in the remainder\n");
}

// A second posting of a formed name this pass wrote.
std::string posting(const std::string& name) {
  return "<<< " + name + " [ 1 lines]\r\n!!" + name + "\r\n---  (1/1)\r\n";
}

TEST(EncoderPostings, AFormedNameWrittenBeforeGoesToANameOfItsOwn) {
  MemoryFiles start;
  start.files["GAME.is3"] = "an earlier run's";
  MemoryPass pass(posting("GAME.EXE") + posting("GAME.DOC") + "<<< GAME [ 1 lines]\r\n!!x\r\n" +
                      posting("game.txt") + posting("GAME.LZH"),
                  start);
  EXPECT_EQ(pass.files.files["GAME.ish"], posting("GAME.EXE"));
  EXPECT_EQ(pass.files.files["GAME.is2"], posting("GAME.DOC"));
  // A file from before the run is written again as ever; names compare without regard to case.
  EXPECT_EQ(pass.files.files["game.is3"], posting("game.txt"));
  EXPECT_EQ(pass.files.files["GAME.is4"], posting("GAME.LZH"));
  EXPECT_NE(pass.console.find(" Filename is [GAME.is2      ] ."), std::string::npos);
  EXPECT_NE(pass.console.find(" Filename is [game.is3      ] ."), std::string::npos);
  EXPECT_EQ(pass.diagnostics,
            "peltrak: line 7: the header names no file (the name has no '.' within its first "
            "nine characters); the posting stays in the remainder\n"
            "peltrak: game.is3 already exists and is replaced by the posting at line 9\n");
}

// Control bytes of a name reach neither the terminal nor the file system.
TEST(EncoderPostings, ControlBytesInANameBecomeUnderscores) {
  std::string name = kEsc + "[2J\x07" + "AB";
  MemoryPass pass("<<< " + name + ".LZH [ 1 lines]\r\n=== [ 1 lines]\r\n!!v\r\n---  (1/2)\r\n");
  EXPECT_EQ(pass.files.files.count("_[2J_AB.i01"), 1u);
  for (const std::string* text : {&pass.console, &pass.diagnostics})
    for (char c : *text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << int(c);
  EXPECT_NE(pass.diagnostics.find("_[2J_AB: volume 2 of 2 is not in this log"), std::string::npos);
}

}  // namespace
}  // namespace peltrak
