// The limits the file system sets to the names of the ish files, through the recording
// platform: names it takes for one file, names longer than it allows, and the volume names
// past .i99.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/dry_run.h"
#include "driver/run.h"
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
  EXPECT_EQ(testing::list_dir(), (std::vector<std::string>{"MAIL.LOG", "OUT.TXT", "\xC4.ish",
                                                           "\xC4V.i01", "\xE4.is2", "\xE4V.i02"}));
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

}  // namespace
}  // namespace peltrak
