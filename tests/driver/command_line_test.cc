// The command line as a whole run answers it: an option the program does not know stops
// the run before anything is read, --help and -h show the usage screen and the options
// Peltrak adds with status 0, every other spelling the screen alone with status 1, and
// --version names where the licence is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_fixture.h"
#include "tests/support/temp_dir.h"

namespace peltrak {
namespace {

using testing::file_exists;
using testing::kLogWithPosting;
using testing::read_file;
using testing::RunFixture;
using testing::write_file;

// The console up to where an option the program does not know stops the run: the banner, the
// option's message, and the line end that closes it.
const std::string kRefusedConsole =
    " Peltrak Ver 2.00  Free software by the Peltrak developers\n"
    "\n You can not use this option!\n";

// The usage screen's last line, after which --help and -h add their own lines.
const std::string kUsageEnd = "        '[ Option    ]'/i:Exec ish.com, /h:Show help \n";

// Spellings of help, the version and a dry run after the file name, none of which the
// program knows there: each would have let the log be replaced.
const char* const kUnknownSpellings[] = {
    "--help", "-h", "--version", "--dryrun", "-dry-run", "--dry",
    "-N",     "/n", "/x",        "/dry-run", "/?",       "/h",
};

TEST_F(RunFixture, AnOptionItDoesNotKnowStopsTheRunBeforeTheLogIsOpened) {
  write_file("MAIL.LOG", kLogWithPosting);
  for (const char* option : kUnknownSpellings) {
    // Alone after the log, and before a decoder option, which then no longer decides.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"MAIL.LOG", option}, {"MAIL.LOG", option, "/i"}}) {
      platform.log.clear();
      platform.console_text.clear();
      platform.diagnostics_text.clear();
      EXPECT_EQ(run(args), ExitStatus::kFailed) << option;
      EXPECT_EQ(platform.console_text, kRefusedConsole) << option;
      EXPECT_EQ(platform.diagnostics_text,
                "peltrak: [" + std::string(option) +
                    "] is no option here; nothing was read or changed (the options are /i or "
                    "-i, and -n or --dry-run)\n")
          << option;
      EXPECT_TRUE(platform.log.empty()) << option << ": " << platform.log.front();
      EXPECT_EQ(read_file("MAIL.LOG"), kLogWithPosting) << option;
      EXPECT_FALSE(file_exists("MAIL.ORG") || file_exists("TEST.ish") || file_exists("TMPFILE.TMP"))
          << option;
    }
  }
}

// The dry run says the same and returns the same; two such options are named together, after
// one message each.
TEST_F(RunFixture, AnOptionItDoesNotKnowStopsADryRunAndASecondNameTheSame) {
  write_file("MAIL.LOG", kLogWithPosting);
  EXPECT_EQ(run({"MAIL.LOG", "-n", "--help"}), ExitStatus::kFailed);
  EXPECT_EQ(platform.console_text, kRefusedConsole);
  EXPECT_TRUE(warned("peltrak: [--help] is no option here; nothing was read or changed"));
  EXPECT_FALSE(warned("dry run"));
  EXPECT_TRUE(platform.log.empty());

  platform.console_text.clear();
  platform.diagnostics_text.clear();
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT", "-h"}), ExitStatus::kFailed);
  EXPECT_EQ(platform.console_text, kRefusedConsole);
  EXPECT_FALSE(file_exists("OUT.TXT"));

  platform.console_text.clear();
  platform.diagnostics_text.clear();
  EXPECT_EQ(run({"MAIL.LOG", "/x", "--dry"}), ExitStatus::kFailed);
  EXPECT_EQ(platform.console_text,
            " Peltrak Ver 2.00  Free software by the Peltrak developers\n"
            "\n You can not use this option!\n You can not use this option!\n");
  EXPECT_EQ(platform.diagnostics_text,
            "peltrak: [/x] and [--dry] are no options here; nothing was read or changed (the "
            "options are /i or -i, and -n or --dry-run)\n");
  EXPECT_EQ(read_file("MAIL.LOG"), kLogWithPosting);
}

// An option is still known by its second character: /inst is /i, and the run goes on.
TEST_F(RunFixture, AnOptionIsKnownByItsSecondCharacter) {
  write_file("MAIL.LOG", kLogWithPosting);
  platform.program_status = 0;
  for (const char* option : {"/inst", "-Install"}) {
    platform.diagnostics_text.clear();
    run({"MAIL.LOG", "OUT.TXT", option});
    EXPECT_FALSE(says("You can not use this option!")) << option;
    EXPECT_FALSE(warned("no option here")) << option;
    EXPECT_TRUE(says(" Target file : MAIL.LOG \n")) << option;
    EXPECT_EQ(read_file("OUT.TXT"), testing::kRemainderOfPosting) << option;
  }
}

TEST_F(RunFixture, HelpAndDashHShowTheUsageScreenAndTheAddedOptionsWithStatusZero) {
  for (const char* help : {"--help", "-h"}) {
    platform.console_text.clear();
    EXPECT_EQ(run({help}), ExitStatus::kOk) << help;
    std::string& shown = platform.console_text;
    std::size_t added = shown.find(kUsageEnd);
    ASSERT_NE(added, std::string::npos) << help;
    std::string after_screen = shown.substr(added + kUsageEnd.size());
    EXPECT_TRUE(after_screen.starts_with("\n Options Peltrak adds:\n")) << after_screen;
    for (const char* option : {"   -n, --dry-run ", "   -V, --version ", "   -  ", "   -i "})
      EXPECT_NE(after_screen.find(option), std::string::npos) << help << " lacks " << option;
    EXPECT_TRUE(platform.diagnostics_text.empty()) << help;
  }
}

// Every other spelling, and no argument, shows the usage screen alone, with status 1.
TEST_F(RunFixture, EveryOtherSpellingShowsTheUsageScreenAloneWithStatusOne) {
  const std::vector<std::vector<std::string>> spellings = {
      {"/?"}, {"/h"}, {"/H"}, {"/help"}, {"-H"}, {"-?"}, {"-help"}, {}, {"-n"}, {"/h", "-h"}};
  for (const std::vector<std::string>& args : spellings) {
    platform.console_text.clear();
    std::string label = ::testing::PrintToString(args);
    EXPECT_EQ(run(args), ExitStatus::kUsage) << label;
    EXPECT_TRUE(platform.console_text.ends_with(kUsageEnd)) << label;
    EXPECT_FALSE(says("Options Peltrak adds")) << label;
  }
}

TEST_F(RunFixture, TheVersionNamesTheLicenceInTheSourcesAndWhereThePackagePutsIt) {
  EXPECT_EQ(run({"--version"}), ExitStatus::kOk);
  EXPECT_TRUE(says("MIT licence")) << platform.console_text;
  EXPECT_TRUE(says("the file LICENSE")) << platform.console_text;
  EXPECT_TRUE(says("/usr/share/doc/peltrak/copyright")) << platform.console_text;
}

}  // namespace
}  // namespace peltrak
