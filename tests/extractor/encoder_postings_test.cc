// Postings as a Unix ish encoder writes them: its volumes with their Part lines, its
// colour titles, its long names; a base name posted twice; an encoder's posting cut
// off or short of its lines; control bytes in a header's name.
#include <gtest/gtest.h>

#include <string>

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

// The encoder's title of `name` announcing `lines` lines.
std::string title(const std::string& name, int lines) {
  return "<<< " + name + " for UNIX ( use shift_jis ish ) [ " + std::to_string(lines) +
         " lines ] UNIX Ver2.01a5 >>>\n";
}

// A volume of `name`: title, Part line, `data` data lines and the closing line, `lines` in
// all as its Part line says; `first` is how its first data line begins.
std::string volume(const std::string& name, int k, int m, int data,
                   const std::string& first = "!&") {
  int lines = data + 3;
  std::string text = title(name, 184) + "<<< Part " + std::to_string(k) + "/" + std::to_string(m) +
                     " [ " + std::to_string(lines) + " lines ] >>>\n";
  for (int i = 0; i < data; ++i) text += (i == 0 ? first : "%q") + "data\n";
  return text + "--- " + name + " (" + std::to_string(lines) + "/" + std::to_string(lines) +
         ") ---\n";
}

TEST(EncoderLines, ReadsTitlesPartLinesAndColour) {
  ExactLine title_line(title("report2024.tar.gz", 25));
  ASSERT_TRUE(read_encoder_title(title_line.view()));
  EXPECT_EQ(read_encoder_title(title_line.view())->name, "report2024.tar.gz");
  EXPECT_EQ(read_encoder_title(title_line.view())->lines, 25);
  // The specified header has the same opening, but is no title written whole.
  ExactLine specified("<<< ABCDEFGHI.LZH for ish file [ 3 lines]\n");
  EXPECT_TRUE(encoder_title_name(specified.view()));
  EXPECT_FALSE(read_encoder_title(specified.view()));
  for (const char* no_title : {"<<< README for UNIX\n", "<<< .gz for UNIX\n", "<<< a. for X\n",
                               "<<<  A.B for X\n", "<<< A.B  for X\n"})
    EXPECT_FALSE(encoder_title_name(ExactLine(no_title).view())) << no_title;
  EXPECT_FALSE(
      encoder_title_name(ExactLine("<<< " + std::string(253, 'a') + ".gz for U\n").view()));

  ExactLine part("<<< Part 2/3 [ 79 lines ] >>>" + kEsc + "[m \n");
  ASSERT_TRUE(read_part_line(part.view()));
  EXPECT_EQ(read_part_line(part.view())->number, 2);
  EXPECT_EQ(read_part_line(part.view())->volumes, 3);
  EXPECT_EQ(read_part_line(part.view())->lines, 79);
  for (const char* no_part : {"<<< Part 2/3 [ 79 lines ]\n", "<<< Part 2 [ 79 lines ] >>>\n",
                              "<<< Part 2/3 [ 79 lines ] >>> x\n", "<<< Part /3 [ 7 lines ] >>>\n"})
    EXPECT_FALSE(read_part_line(ExactLine(no_part).view())) << no_part;

  std::string out;
  ExactLine coloured(kEsc + "[32m" + kEsc + "[1;5m--- A.B (2/2) ---" + kEsc + "[m\n");
  EXPECT_EQ(without_colour(coloured.view(), out).text(), "--- A.B (2/2) ---\n");
  EXPECT_EQ(without_leading_colour(coloured.view()).text(), "--- A.B (2/2) ---" + kEsc + "[m\n");
  ExactLine no_colour(kEsc + "[3x<<< A.B\n");
  EXPECT_EQ(without_colour(no_colour.view(), out).text(), no_colour.view().text());
}

// Item 1: volumes, numbered by their Part lines.
TEST(EncoderPostings, AVolumeIsOpenedByItsTitleAndPartLine) {
  // The 16th volume of a posting cut into volumes of 2,000 lines: its first data line
  // begins with "!!", and its Part line is no header of its own all the same.
  std::string first = volume("ARCHIVE.LZH", 1, 2, 52);
  std::string second = volume("ARCHIVE.LZH", 2, 2, 3, "!!");
  MemoryPass pass("prose\r\n" + dos(first) + "between\r\n" + dos(second) + "after\r\n");
  EXPECT_EQ(pass.files.files["ARCHIVE.i01"], dos(first));
  EXPECT_EQ(pass.files.files["ARCHIVE.i02"], dos(second));
  EXPECT_EQ(pass.files.files.size(), 2u);
  EXPECT_EQ(pass.remainder, dos("prose\n" + title("ARCHIVE.LZH", 184) + "between\n" +
                                title("ARCHIVE.LZH", 184) + "after\n") +
                                "\x1A");
  EXPECT_EQ(pass.console,
            "\n I found ish_file!!\n"
            " Filename is [ARCHIVE.ish   ] . Line number of ish_file is   184 lines.\n"
            " This file is Multivolume file. (   55 lines)\n"
            " Filename is [ARCHIVE.ish   ] . Line number of ish_file is   184 lines.\n"
            " This file is Multivolume file. (    6 lines)\n");
  EXPECT_EQ(pass.diagnostics, "");
}

TEST(EncoderPostings, TheMissingVolumeIsTakenFromThePartLines) {
  // Line marks such as (50/55) are no volume marks: volume 50 of 55 is never missing.
  std::string log = volume("ARCHIVE.LZH", 1, 3, 52) + "chat\n" + volume("ARCHIVE.LZH", 3, 3, 2);
  std::string with_line_mark = log;
  with_line_mark.replace(log.find("%qdata\n"), 7, "--- ARCHIVE.LZH (50/55) ---\n");
  MemoryPass pass(dos(with_line_mark));
  EXPECT_EQ(pass.diagnostics,
            "peltrak: ARCHIVE: volume 2 of 3 is not in this log (volumes found at lines 1, 57)\n");
  EXPECT_NE(pass.files.files["ARCHIVE.i01"].find("(50/55)"), std::string::npos);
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

// Item 2: colour titles, and the coloured lines of their blocks.
TEST(EncoderPostings, AColourTitleIsReadWithinItsColour) {
  const std::string green = kEsc + "[32m", plain = kEsc + "[m";
  // A base of five to eight characters, a closing line whose "(" stands past column 18.
  std::string posting = green +
                        title("TOOLSET.ZIP", 4).substr(0, title("TOOLSET.ZIP", 4).size() - 1) +
                        plain + "\n!!aa\n" + green + "--- TOOLSET.ZIP (50/4) ---" + plain +
                        "\n%qbb\n" + green + "--- TOOLSET.ZIP (4/4) ---" + plain + "\n";
  MemoryPass pass(dos("prose\n" + posting + "after\n"));
  EXPECT_EQ(pass.files.files["TOOLSET.ish"], dos(posting));
  EXPECT_EQ(pass.files.files.size(), 1u);
  EXPECT_EQ(pass.remainder,
            dos("prose\n" + posting.substr(0, posting.find('\n') + 1) + "after\n") + "\x1A");
  EXPECT_EQ(pass.console,
            "\n I found ish_file!!\n"
            " Filename is [TOOLSET.ish   ] . Line number of ish_file is     4 lines.\n");
  EXPECT_EQ(pass.diagnostics,
            "peltrak: TOOLSET.ish (header at line 2) holds 5 lines; its header "
            "announced 4\n");
}

TEST(EncoderPostings, AColourVolumeAndAColouredLastLine) {
  const std::string green = kEsc + "[32m", plain = kEsc + "[m";
  std::string posting = green + title("TOOLS.ZIP", 160) + "<<< Part 1/1 [ 4 lines ] >>>" + plain +
                        "\n\"Cdata\n" + green + "--- TOOLS.ZIP (4/4) ---" + plain;
  MemoryPass pass(dos(posting));  // the closing line is the log's last
  EXPECT_EQ(pass.files.files["TOOLS.i01"], dos(posting));
  EXPECT_EQ(pass.diagnostics, "");
  EXPECT_EQ(pass.remainder, dos(green + title("TOOLS.ZIP", 160)) + "\x1A");
}

// Item 3: long names, and their fields wherever they stand.
TEST(EncoderPostings, ALongNameIsNamedAsTheEncoderNamesItsFile) {
  const std::string name = "a-rather-long-report-of-the-year-2024.tar.gz";
  std::string single = title(name, 4) + "!!aa\n%qbb\n--- " + name + " (4/4) ---\n";
  std::string vol = volume(name, 1, 1, 1);
  MemoryPass pass(dos(single + "prose\n" + vol + "after\n"));
  EXPECT_EQ(pass.files.files["a-rather-long-report-of-the-year-2024.tar.ish"], dos(single));
  EXPECT_EQ(pass.files.files["a-rather-long-report-of-the-year-2024.tar.i01"], dos(vol));
  EXPECT_EQ(pass.console,
            "\n I found ish_file!!\n"
            " Filename is [a-rather-long-report-of-the-year-2024.tar.ish] . Line number of "
            "ish_file is     4 lines.\n"
            " Filename is [a-rather-long-report-of-the-year-2024.tar.ish] . Line number of "
            "ish_file is   184 lines.\n"
            " This file is Multivolume file. (    4 lines)\n");
  EXPECT_EQ(pass.diagnostics, "");
  EXPECT_EQ(pass.remainder,
            dos(title(name, 4) + "prose\n" + title(name, 184) + "after\n") + "\x1A");
}

TEST(EncoderPostings, ANameThe83RuleFindsKeepsIt) {
  MemoryPass pass(dos(title("FOO.LZH", 3) + "!!a\n--- FOO.LZH (3/3) ---\n" +
                      title(".profile.gz", 3) + "!!a\n--- .profile.gz (3/3) ---\n"));
  EXPECT_EQ(pass.files.files.count("FOO.ish"), 1u);
  EXPECT_EQ(pass.files.files.size(), 1u);  // a name that starts with '.' names no file
  EXPECT_EQ(pass.diagnostics,
            "peltrak: line 4: the header names no file (the name starts with "
            "'.'); the posting stays in the remainder\n");
}

// Item 4: a second posting of a formed name this pass wrote.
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

// Item 5: an encoder's posting cut off by the next header, or closed short of its lines.
TEST(EncoderPostings, ACutOffPostingIsTold) {
  std::string cut = title("CUT.LZH", 25) + "!!a\n%qb\n";
  std::string next = title("NEXT.LZH", 3) + "!!a\n--- NEXT.LZH (3/3) ---\n";
  MemoryPass pass(dos("one\ntwo\n" + cut + "NO CARRIER\n\nFrom: someone\n" + next));
  EXPECT_EQ(pass.files.files["CUT.ish"], dos(cut + "NO CARRIER\nFrom: someone\n"));
  // Its own lines end at line 5; the messages after it went on into its file, but are
  // none of its lines.
  EXPECT_EQ(pass.diagnostics,
            "peltrak: CUT.ish (header at line 3) was cut off at line 6: 3 of its 25 lines came "
            "before the next header\n");
  // The specified forms are not checked: their volumes stay open from one to the next.
  MemoryPass specified(
      dos("<<< A.LZH for ish file [ 9 lines]\n===\n!!a\n---  (1/2)\n"
          "<<< A.LZH for ish file [ 9 lines]\n===\n!!b\n---  (2/2)\n"));
  EXPECT_EQ(specified.diagnostics, "");
}

// Item 6: control bytes of a name reach neither the terminal nor the file system.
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
