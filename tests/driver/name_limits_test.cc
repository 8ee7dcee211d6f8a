// The limits the file system sets to the names of the ish files, through the recording
// platform: names it takes for one file, names longer than it allows, and the volume names
// past .i99.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/dry_run.h"
#include "driver/run.h"
#include "extractor/pass_state.h"
#include "tests/support/recording_platform.h"
#include "tests/support/run_fixture.h"
#include "tests/support/system.h"
#include "tests/support/temp_dir.h"

namespace peltrak {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::RecordingPlatform;
using testing::RunFixture;
using testing::write_file;

// Two single postings and two volumes whose names differ only in A and a with diaeresis
// (0xC4, 0xE4 in code page 1252), which Windows takes for one file.
const std::string kUmlautOne = "<<< \xC4.LZH [ 1 lines]\r\n!!one\r\n--- end (1/1)\r\n";
const std::string kUmlautTwo = "<<< \xE4.LZH [ 1 lines]\r\n!!two\r\n--- end (1/1)\r\n";
const std::string kUmlautVolumeOne = "<<< \xC4V.LZH [ 1 lines]\r\n===\r\n!!v1\r\n--- (1/2)\r\n";
const std::string kUmlautVolumeTwo = "<<< \xE4V.LZH [ 1 lines]\r\n===\r\n!!v2\r\n--- (2/2)\r\n";

// A later posting of a name the system takes for one this run wrote goes to the next name of
// the .is2 rule, and a volume to the next free number: no posting writes over another.
TEST_F(RunFixture, NamesTheSystemTakesForOneFileAreOneName) {
  write_file("MAIL.LOG", kUmlautOne + kUmlautTwo + kUmlautVolumeOne + kUmlautVolumeTwo);
  platform.name_folds = {{'\xE4', '\xC4'}};
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT"}), ExitStatus::kOk);
  EXPECT_EQ(read_file("\xC4.ish"), kUmlautOne);
  EXPECT_EQ(read_file("\xE4.is2"), kUmlautTwo);
  EXPECT_EQ(read_file("\xC4V.i01"), kUmlautVolumeOne);
  EXPECT_EQ(read_file("\xE4V.i02"), kUmlautVolumeTwo);
  // No other file: the four postings are in four files (list_dir spells names its own way).
  EXPECT_EQ(testing::list_dir().size(), 6u);
  EXPECT_TRUE(says(" Filename is [\xE4.is2         ] ."));

  testing::ScopedTempDir dry_dir;
  write_file("MAIL.LOG", kUmlautOne + kUmlautTwo + kUmlautVolumeOne + kUmlautVolumeTwo);
  RecordingPlatform dry;
  dry.name_folds = platform.name_folds;
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "OUT.TXT", "-n"}, dry), ExitStatus::kOk);
  EXPECT_NE(dry.diagnostics_text.find("would write \xE4.is2 (3 lines)\n"
                                      "peltrak: dry run: would write \xC4V.i01 (4 lines)\n"
                                      "peltrak: dry run: would write \xE4V.i02 (4 lines)\n"),
            std::string::npos)
      << dry.diagnostics_text;
}

// The dry run knows the files it would write by the system's comparison too.
TEST(DryRunNames, AFileTheRunWouldWriteIsFoundUnderANameTheSystemTakesForIt) {
  testing::ScopedTempDir dir;
  RecordingPlatform real;
  real.name_folds = {{'\xE4', '\xC4'}};
  DryRunPlatform dry(real);
  Result<std::unique_ptr<ByteSink>> sink = dry.open_write("\xC4.i01", OpenMode::kAppend);
  ASSERT_TRUE(sink.ok());
  EXPECT_TRUE(dry.exists("\xE4.i01"));
  EXPECT_TRUE(dry.same_file("\xE4.i01", "\xC4.i01"));
  EXPECT_FALSE(dry.exists("\xE4.i02"));
  EXPECT_FALSE(file_exists("\xC4.i01"));
}

// The lines of the encoder's posting of `name` (its title, three data lines as the encoder
// begins every posting with, its closing mark), with CR LF.
std::string encoder_posting(const std::string& name) {
  const std::string data =
      "!!!O!&9Q!5\"XRojH&LJ4\\R&JF>:^!)\"a[GU4w6!$" + std::string(34, '!') + "m0K}\r\n";
  return "<<< " + name + " for UNIX ( use shift_jis ish ) [ 5 lines ] UNIX Ver2.01a5 >>>\r\n" +
         data + data + data + "--- " + name + " (5/5) ---\r\n";
}

const char kTooLong[] =
    "peltrak: Warning: [%s] is no possible file name here (it is longer than this file system"
    " allows); its lines stay in the remainder\n";

// A name longer than the file system allows keeps its posting in the remainder with a
// warning, as a device's name does; the run goes on to the other postings, and the dry run
// says the same. A name too long even for an encoder's title (more than 255 bytes) is
// refused so too, not as a name longer than eight characters.
TEST_F(RunFixture, ANameLongerThanTheFileSystemAllowsStaysInTheRemainder) {
  const std::string fits = encoder_posting("shortname.tar.gz");
  const std::string too_long = encoder_posting("much-too-long-here.tar.gz");
  const std::string overlong = encoder_posting(std::string(300, 'x') + ".tar.gz");
  const std::string log = "prose\r\n" + too_long + "between\r\n" + overlong + fits + "end\r\n";
  for (const char* dry : {"", "-n"}) {
    testing::ScopedTempDir run_dir;
    write_file("MAIL.LOG", log);
    RecordingPlatform p;
    p.longest_name = 20;
    std::vector<std::string> args = {"peltrak", "MAIL.LOG", "OUT.TXT"};
    if (*dry) args.push_back(dry);
    EXPECT_EQ(peltrak::run(args, p), ExitStatus::kOk) << dry;
    char first[300], second[600];
    std::snprintf(first, sizeof first, kTooLong, "much-too-long-here.tar.ish");
    std::snprintf(second, sizeof second, kTooLong, (std::string(300, 'x') + ".tar.ish").c_str());
    EXPECT_NE(p.diagnostics_text.find(std::string(first) + second), std::string::npos)
        << dry << p.diagnostics_text;
    EXPECT_EQ(p.diagnostics_text.find("eight characters"), std::string::npos) << dry;
    if (*dry) {
      EXPECT_NE(p.diagnostics_text.find("would write shortname.tar.ish (5 lines)"),
                std::string::npos);
      continue;
    }
    EXPECT_EQ(read_file("shortname.tar.ish"), fits);
    EXPECT_EQ(read_file("OUT.TXT"), "prose\r\n" + too_long + "between\r\n" + overlong +
                                        fits.substr(0, fits.find('\n') + 1) + "end\r\n\x1A");
    EXPECT_EQ(testing::list_dir(),
              (std::vector<std::string>{"MAIL.LOG", "OUT.TXT", "shortname.tar.ish"}));
  }
}

// Volume `k` of `m` of the encoder's posting ARC.LZH: its title, its Part line, the three
// data lines every volume begins with and its closing mark, six lines in all.
std::string arc_volume(int k, int m) {
  const std::string data =
      "!!" + std::to_string(k) + std::string(76 - std::to_string(k).size(), 'd') + "\r\n";
  return "<<< ARC.LZH for UNIX ( use shift_jis ish ) [ " + std::to_string(6 * m) +
         " lines ] UNIX Ver2.01a5 >>>\r\n<<< Part " + std::to_string(k) + "/" + std::to_string(m) +
         " [ 6 lines ] >>>\r\n" + data + data + data + "--- ARC.LZH (6/6) ---\r\n";
}

// Past the 99th volume the lowest free name goes on as ARC.j00 ... ARC.j99, ARC.k00; the
// decoder's command names those files too, and a volume the log lacks is told by the number
// its Part line would give it, past 99 as well.
TEST_F(RunFixture, VolumesPastTheNinetyNinthTakeTheEncodersNamesAndReachTheDecoder) {
  std::string log = "prose\r\n";
  for (int k = 1; k <= 201; ++k)
    if (k != 150) log += arc_volume(k, 201);
  write_file("MAIL.LOG", log + "end\r\n");
  write_file("ish.com", "");
  platform.env["COMSPEC"] = "/usr/local/bin/command";
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT", "/i"}), ExitStatus::kOk) << platform.diagnostics_text;
  EXPECT_EQ(read_file("ARC.i99"), arc_volume(99, 201));
  EXPECT_EQ(read_file("ARC.j00"), arc_volume(100, 201));
  EXPECT_EQ(read_file("ARC.j50"), arc_volume(151, 201));
  EXPECT_EQ(read_file("ARC.k00"), arc_volume(201, 201));
  EXPECT_FALSE(file_exists("ARC.k01"));
  EXPECT_TRUE(logged("run /usr/local/bin/command [/c] [ish *.i* ARC.j?? ARC.k??]"));
  EXPECT_TRUE(warned("peltrak: ARC: volume 150 of 201 is not in this log (volumes found at lines "))
      << platform.diagnostics_text;
  EXPECT_FALSE(warned("volume 149 of")) << platform.diagnostics_text;
}

// Past ARC.z99 a volume stays in the remainder, with one warning for the posting, which
// names the first such volume by its Part line.
TEST_F(RunFixture, AVolumePastTheLastNameStaysInTheRemainder) {
  // Volume 5 is not in the log, so the 1800th volume of the log is volume 1801.
  const int m = VolumeSuffix::kLast + 3;
  std::string log, kept;
  for (int k = 1; k <= m; ++k)
    if (k != 5) (k > VolumeSuffix::kLast + 1 ? kept : log) += arc_volume(k, m);
  write_file("MAIL.LOG", log + kept);
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT"}), ExitStatus::kOk);
  EXPECT_EQ(read_file("ARC.z99"), arc_volume(VolumeSuffix::kLast + 1, m));
  EXPECT_TRUE(read_file("OUT.TXT").ends_with(kept + "\x1A"));
  const std::string warning =
      "peltrak: ARC: no free volume name after ARC.z99; volume 1801 stays in the remainder\n";
  EXPECT_TRUE(warned(warning)) << platform.diagnostics_text;
  EXPECT_EQ(platform.diagnostics_text.find(warning), platform.diagnostics_text.rfind(warning));
}

// A posting of a name without the volume files past .i99 gets the command as before, and one
// whose name holds what an interpreter reads as more than a name is matched by '?' there; a
// failed decoder is named by the command it was given.
TEST_F(RunFixture, TheDecodersCommandNamesOnlyTheLettersUsed) {
  std::string log;
  for (int k = 1; k <= 100; ++k) log += arc_volume(k, 100);
  std::string odd = log;
  for (std::size_t at = odd.find("ARC."); at != std::string::npos; at = odd.find("ARC.", at))
    odd.replace(at, 3, "A&B;C"), at += 5;
  write_file("MAIL.LOG", arc_volume(1, 1) + "between\r\n" + odd);
  write_file("ish.com", "");
  platform.env["COMSPEC"] = "/usr/local/bin/command";
  platform.program_status = 3;
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT", "/i"}), ExitStatus::kFailed);
  EXPECT_TRUE(file_exists("A&B;C.j00"));
  EXPECT_TRUE(logged("run /usr/local/bin/command [/c] [ish *.i* A?B?C.j??]"))
      << ::testing::PrintToString(platform.log);
  // The message of a failed decoder shows the command it was given.
  EXPECT_TRUE(warned("peltrak: the decoder \"ish *.i* A?B?C.j??\" failed (exit status 3)\n"))
      << platform.diagnostics_text;
}

}  // namespace
}  // namespace peltrak
