// The run as a whole, on real files in a temporary directory, through the recording
// platform: what it opens, renames, deletes and starts, and what it refuses.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/decoder.h"
#include "names/names.h"
#include "tests/support/recording_platform.h"
#include "tests/support/run_fixture.h"
#include "tests/support/system.h"
#include "tests/support/temp_dir.h"
#include "write_pool/write_pool.h"

namespace peltrak {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::RecordingPlatform;
using testing::ScopedTempDir;
using testing::write_file;

const char kLogWithPosting[] =
    "prose\r\n<<< TEST.LZH [ 1 lines]\r\n!!abc\r\n---  (1/1)\r\nmore prose\r\n";
const char kLogWithout[] = "just prose\r\n";

using testing::RunFixture;

// The programs `platform` was asked to start, as its log shows them, in order.
std::vector<std::string> programs_started(const RecordingPlatform& platform) {
  std::vector<std::string> runs;
  for (const std::string& entry : platform.log)
    if (entry.starts_with("run ")) runs.push_back(entry);
  return runs;
}

// The entries of `platform`'s log after the first one that equals `entry`; empty when there
// is none.
std::vector<std::string> logged_after(const RecordingPlatform& platform, const std::string& entry) {
  auto found = std::find(platform.log.begin(), platform.log.end(), entry);
  if (found == platform.log.end()) return {};
  return {found + 1, platform.log.end()};
}

// True when `platform`'s log holds `earlier` and, after it, `later`.
bool logged_in_order(const RecordingPlatform& platform, const std::string& earlier,
                     const std::string& later) {
  std::vector<std::string> rest = logged_after(platform, earlier);
  return std::find(rest.begin(), rest.end(), later) != rest.end();
}

TEST_F(RunFixture, RefusesToWriteTheRemainderOverTheTarget) {
  write_file("MAIL.LOG", kLogWithPosting);
  std::filesystem::create_hard_link("MAIL.LOG", "LINK.LOG");
  // The same file by another path and through a link, and the work file itself.
  for (const char* second : {"./MAIL.LOG", "LINK.LOG"}) {
    platform.log.clear();
    EXPECT_EQ(run({"MAIL.LOG", second}), ExitStatus::kFailed) << second;
    EXPECT_FALSE(logged(std::string("open_write truncate ") + second)) << second;
  }
  write_file("TMPFILE.TMP", kLogWithPosting);
  EXPECT_EQ(run({"tmpfile.tmp"}), ExitStatus::kFailed);
  EXPECT_EQ(read_file("MAIL.LOG"), kLogWithPosting);
  EXPECT_EQ(read_file("TMPFILE.TMP"), kLogWithPosting);
  EXPECT_TRUE(warned(
      "peltrak: I will not write the remainder to [./MAIL.LOG]: it is the target file itself\n"));
}

// The second name is told from the log by the files' identity, not by the names' case: on a
// file system that tells case apart, mail.log is a file of its own; on one that does not, it
// is the log.
TEST_F(RunFixture, TheSameNameInAnotherCaseIsTheTargetOnlyWhereItIsTheSameFile) {
  write_file("MAIL.LOG", kLogWithPosting);
  bool case_blind = std::filesystem::exists("mail.log");
  ExitStatus status = run({"MAIL.LOG", "mail.log"});
  EXPECT_EQ(read_file("MAIL.LOG"), kLogWithPosting);
  if (case_blind) {
    EXPECT_EQ(status, ExitStatus::kFailed);
    EXPECT_TRUE(warned(
        "peltrak: I will not write the remainder to [mail.log]: it is the target file itself\n"));
  } else {
    EXPECT_EQ(status, ExitStatus::kOk);
    EXPECT_EQ(read_file("mail.log"), "prose\r\n<<< TEST.LZH [ 1 lines]\r\nmore prose\r\n\x1A");
    EXPECT_FALSE(warned("target file itself")) << platform.diagnostics_text;
  }
}

// A log that is the ish file of its own posting (TEST.ish holding TEST.LZH) gives nothing to
// take out: it is left as it was, with no backup. Beside another posting it is replaced.
TEST_F(RunFixture, ALogThatIsItsOwnPostingIsLeftAsItWas) {
  const std::string own = "<<< TEST.LZH [ 1 lines]\r\n!!abc\r\n---  (1/1)\r\n";
  const std::string other = "<<< OTHER.LZH [ 1 lines]\r\n!!abc\r\n---  (1/1)\r\n";
  struct Case {
    std::string log;
    ExitStatus status;
    bool left_as_it_was;
  } cases[] = {
      {own, ExitStatus::kOk, true},
      {"prose\r\n" + own + own, ExitStatus::kOk, true},  // twice: still only itself
      {own + other, ExitStatus::kOk, false},
  };
  for (const Case& c : cases) {
    ScopedTempDir here;
    RecordingPlatform p;
    write_file("TEST.ish", c.log);
    EXPECT_EQ(peltrak::run({"peltrak", "TEST.ish"}, p), c.status) << c.log;
    EXPECT_EQ(read_file("TEST.ish") == c.log, c.left_as_it_was) << c.log;
    EXPECT_EQ(file_exists("TEST.ORG"), !c.left_as_it_was) << c.log;
    EXPECT_FALSE(file_exists("TMPFILE.TMP")) << c.log;
    EXPECT_EQ(p.diagnostics_text.find(
                  "peltrak: [TEST.ish] is itself the ish file of its posting; it is left as it "
                  "was\n") != std::string::npos,
              c.left_as_it_was)
        << p.diagnostics_text;
  }
}

TEST_F(RunFixture, AWorkFileAlreadyThereIsNeverEmptied) {
  write_file("MAIL.LOG", kLogWithPosting);
  write_file("tmpfile.tmp", "an earlier remainder");
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kFailed);
  EXPECT_EQ(read_file("tmpfile.tmp"), "an earlier remainder");
  EXPECT_EQ(read_file("MAIL.LOG"), kLogWithPosting);
  EXPECT_FALSE(file_exists("TEST.ish"));
  EXPECT_TRUE(warned("peltrak: TMPFILE.TMP is already here"));
}

TEST_F(RunFixture, DeletesOnlyTheWorkFileItCreated) {
  write_file("MAIL.LOG", kLogWithout);
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kOk);
  EXPECT_TRUE(logged("remove TMPFILE.TMP"));
  EXPECT_FALSE(file_exists("TMPFILE.TMP"));

  // The user's own output named TMPFILE.TMP is kept, and so is a work file beside OUT.TXT.
  platform.log.clear();
  EXPECT_EQ(run({"MAIL.LOG", "TMPFILE.TMP"}), ExitStatus::kOk);
  EXPECT_FALSE(logged("remove TMPFILE.TMP"));
  EXPECT_EQ(read_file("TMPFILE.TMP"), "just prose\r\n\x1A");
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT"}), ExitStatus::kOk);
  EXPECT_EQ(read_file("TMPFILE.TMP"), "just prose\r\n\x1A");
}

TEST_F(RunFixture, StartsTheDecoderThroughComspecAfterFlushingTheConsole) {
  write_file("MAIL.LOG", kLogWithPosting);
  write_file("ISH.COM", "");
  platform.env["COMSPEC"] = "/usr/local/bin/command";
  EXPECT_EQ(run({"MAIL.LOG", "/i"}), ExitStatus::kOk);
  const std::string decoder = "run /usr/local/bin/command [/c] [ish *.i*]";
  EXPECT_EQ(programs_started(platform), std::vector<std::string>{decoder});
  EXPECT_EQ(platform.console_at_run, platform.console_text);
  EXPECT_TRUE(platform.console_text.ends_with(" I divided 1 ish_file from target file. \n\n"));
  // The target was replaced, and interruptions handed back, before the decoder started; the
  // run does nothing more once it has.
  EXPECT_TRUE(logged_in_order(platform, "rename TMPFILE.TMP MAIL.LOG", decoder));
  EXPECT_TRUE(logged_in_order(platform, "release_interruptions", decoder));
  EXPECT_EQ(logged_after(platform, decoder), std::vector<std::string>{});
}

TEST_F(RunFixture, FallsBackToTheShellWhenComspecCannotStart) {
  PELTRAK_SKIP_UNLESS_POSIX();
  write_file("MAIL.LOG", kLogWithPosting);
  write_file("ish.com", "");
  platform.env["COMSPEC"] = "/nowhere/command.com";
  platform.program_status_of["/nowhere/command.com"] = -1;
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT", "-i"}), ExitStatus::kOk);
  EXPECT_EQ(platform.diagnostics_text, "");
  EXPECT_EQ(programs_started(platform),
            (std::vector<std::string>{"run /nowhere/command.com [/c] [ish *.i*]",
                                      "run /bin/sh [-c] [ish *.i*]"}));
}

TEST_F(RunFixture, FindsTheDecoderAlongPath) {
  PELTRAK_SKIP_UNLESS_POSIX();
  write_file("MAIL.LOG", kLogWithPosting);
  testing::make_dir("bin");
  write_file("bin/ish", "#!/bin/sh\n");
  platform.env["COMSPEC"] = std::nullopt;
  platform.env["PATH"] = "::/nonexistent:" + dir.path() + "/bin";
  // Not executable: no decoder, so the decoding asked for did not happen.
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT", "/i"}), ExitStatus::kFailed);
  EXPECT_TRUE(platform.console_text.ends_with("\n Not found ISH.COM ....\n"));
  EXPECT_EQ(platform.diagnostics_text,
            "peltrak: no ish decoder to run: neither ish nor ISH.COM is in the current directory"
            " or on PATH; the ish files are here\n");
  platform.diagnostics_text.clear();
  std::filesystem::permissions("bin/ish", std::filesystem::perms::owner_all);
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT", "/i"}), ExitStatus::kOk);
  EXPECT_EQ(programs_started(platform), std::vector<std::string>{"run /bin/sh [-c] [ish *.i*]"});
}

TEST_F(RunFixture, NoDecoderWhenNothingWasFound) {
  write_file("MAIL.LOG", kLogWithout);
  write_file("ish.com", "");
  EXPECT_EQ(run({"MAIL.LOG", "/i"}), ExitStatus::kOk);
  EXPECT_EQ(programs_started(platform), std::vector<std::string>{});
  EXPECT_TRUE(
      platform.console_text.ends_with(" I could not find ish_file. \n\n Not found ISH.COM ....\n"));
}

// A run that found a header but wrote no ish file has nothing for "ish *.i*": the decoder is
// neither looked for nor started, the console says nothing of it, and the status is the
// run's own (2 when an ish file could not be made, 0 when the header named no file). A dry
// run decides the same by the files it would write.
struct NoIshFileCase {
  const char* what;
  std::vector<std::string> args;
  const char* log;
  bool directory_in_the_way;  // a directory TEST.ish refuses the posting's file
  ExitStatus status;
};

const NoIshFileCase kNoIshFileCases[] = {
    {"a header that names no file",
     {"MAIL.LOG", "/i"},
     "prose\r\n<<< README [ 1 lines]\r\n!!abc\r\n---  (1/1)\r\n",
     false,
     ExitStatus::kOk},
    {"the same, in a dry run",
     {"MAIL.LOG", "/i", "-n"},
     "prose\r\n<<< README [ 1 lines]\r\n!!abc\r\n---  (1/1)\r\n",
     false,
     ExitStatus::kOk},
    {"a file that can not be made",
     {"MAIL.LOG", "OUT.TXT", "/i"},
     kLogWithPosting,
     true,
     ExitStatus::kFailed},
};

TEST_F(RunFixture, NoDecoderWhenHeadersWereFoundButNoIshFileWasWritten) {
  for (const NoIshFileCase& c : kNoIshFileCases) {
    ScopedTempDir case_dir;
    RecordingPlatform p;
    write_file("MAIL.LOG", c.log);
    write_file("ISH.COM", "");
    if (c.directory_in_the_way) testing::make_dir("TEST.ish");
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "peltrak");
    EXPECT_EQ(peltrak::run(args, p), c.status) << c.what;
    EXPECT_EQ(programs_started(p), std::vector<std::string>{}) << c.what;
    EXPECT_TRUE(p.console_text.ends_with(" ish_file from target file. \n"))
        << c.what << ": " << p.console_text;
    EXPECT_NE(p.diagnostics_text.find(
                  "peltrak: no ish file was written, so the decoder was not started\n"),
              std::string::npos)
        << c.what << ": " << p.diagnostics_text;
    EXPECT_EQ(p.diagnostics_text.find("would run"), std::string::npos) << c.what;
    EXPECT_EQ(p.diagnostics_text.find("ISH.COM"), std::string::npos) << c.what;
  }
}

TEST_F(RunFixture, AReadErrorNeverReplacesTheTarget) {
  write_file("MAIL.LOG", kLogWithPosting);
  platform.read_fails_at["MAIL.LOG"] = 30;
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kFailed);
  EXPECT_EQ(read_file("MAIL.LOG"), kLogWithPosting);
  EXPECT_FALSE(file_exists("MAIL.ORG"));
  EXPECT_FALSE(file_exists("TMPFILE.TMP"));
  EXPECT_TRUE(warned("peltrak: I could not read [MAIL.LOG] to its end"));
}

TEST_F(RunFixture, AnIncompleteRemainderNeverReplacesTheTarget) {
  write_file("MAIL.LOG", kLogWithPosting);
  platform.write_room["TMPFILE.TMP"] = 10;
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kFailed);
  EXPECT_EQ(read_file("MAIL.LOG"), kLogWithPosting);
  EXPECT_FALSE(file_exists("MAIL.ORG"));
  EXPECT_FALSE(file_exists("TMPFILE.TMP"));
  EXPECT_TRUE(
      warned("peltrak: I could not write the remainder to TMPFILE.TMP completely (No space"
             " left on device)\npeltrak: nothing was changed: the files this run made are"
             " removed, every other file is as it was, and the run can be repeated\n"))
      << platform.diagnostics_text;
}

// An argument the system's code page can not hold exactly would name another file in that
// code page: the run refuses it after the banner, before anything is opened.
TEST_F(RunFixture, RefusesAnArgumentTheCodePageCanNotHold) {
  write_file("MAIL.LOG", kLogWithPosting);
  write_file("Notes.TXT", "keep");
  CommandLine line{{"peltrak", "MAIL.LOG", "?otes.TXT"},
                   UnheldArgument{"?otes.TXT", "Ńotes.TXT", 1252}};
  EXPECT_EQ(peltrak::run(line, platform), ExitStatus::kFailed);
  EXPECT_TRUE(platform.console_text.starts_with(" Peltrak Ver 2.00  "));
  EXPECT_FALSE(says("Target file")) << platform.console_text;
  EXPECT_EQ(platform.diagnostics_text,
            "peltrak: [?otes.TXT] holds characters that code page 1252 can not hold; rename it,"
            " or run Peltrak where that code page is set\n");
  EXPECT_EQ(platform.log, std::vector<std::string>{});
  EXPECT_EQ(read_file("MAIL.LOG"), kLogWithPosting);
  EXPECT_EQ(read_file("Notes.TXT"), "keep");
  // Every argument held: the run as ever.
  EXPECT_EQ(peltrak::run(CommandLine{{"peltrak", "MAIL.LOG", "OUT.TXT"}, {}}, platform),
            ExitStatus::kOk);
  EXPECT_EQ(read_file("OUT.TXT"), testing::kRemainderOfPosting);
}

// A name that is no possible file keeps its block in the remainder, as a header that names no
// file: the job is done, so the status says so.
TEST_F(RunFixture, AHeaderNamingADeviceKeepsItsBlockInTheRemainder) {
  write_file("MAIL.LOG", "<<< CON.LZH [ 1 lines]\r\n!!abc\r\n---  (1/1)\r\nend\r\n");
  platform.device_names.insert("CON.ish");
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kOk);
  EXPECT_FALSE(logged("open_write truncate CON.ish"));
  EXPECT_EQ(read_file("MAIL.LOG"), "<<< CON.LZH [ 1 lines]\r\n!!abc\r\n---  (1/1)\r\nend\r\n\x1A");
  EXPECT_TRUE(
      warned("peltrak: Warning: [CON.ish] is no possible file name here (it names a device);"
             " its lines stay in the remainder\n"))
      << platform.diagnostics_text;
}

// Names in Shift-JIS, as the log has them, on a system that names its files in UTF-8.
TEST_F(RunFixture, AShiftJisNameGivesAFileNamedInUtf8) {
  const std::string log =
      "<<< \x95\x5C.LZH [ 1 lines]\r\n!!abc\r\n--- end (1/1)\r\n"
      "<<< \x83\x5C\x83\x74\x83\x67.LZH [ 1 lines]\r\n===\r\n!!def\r\n--- (1/2)\r\n"
      "<<< \x83\x5C\x83\x74\x83\x67.LZH [ 1 lines]\r\n===\r\n!!ghi\r\n--- (2/2)\r\n";
  write_file("MAIL.LOG", log);
  platform.utf8_names = {{"\x95\x5C.ish", "表.ish"},
                         {"\x83\x5C\x83\x74\x83\x67.ish", "ソフト.ish"}};
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT"}), ExitStatus::kOk);
  EXPECT_EQ(read_file("表.ish"), "<<< \x95\x5C.LZH [ 1 lines]\r\n!!abc\r\n--- end (1/1)\r\n");
  EXPECT_EQ(read_file("ソフト.i01"),
            "<<< \x83\x5C\x83\x74\x83\x67.LZH [ 1 lines]\r\n===\r\n!!def\r\n--- (1/2)\r\n");
  EXPECT_EQ(read_file("ソフト.i02"),
            "<<< \x83\x5C\x83\x74\x83\x67.LZH [ 1 lines]\r\n===\r\n!!ghi\r\n--- (2/2)\r\n");
  EXPECT_TRUE(says(" Filename is [表.ish        ] . Line number of ish_file is     1 lines.\n"))
      << platform.console_text;
  EXPECT_TRUE(says(" Filename is [ソフト.ish    ] ."));
}

TEST_F(RunFixture, ANameThisSystemReadsAsAPathGetsNoFile) {
  // A code page without Shift-JIS characters reads the second byte 0x5C of 表 as '\\'.
  const std::string log = "<<< \x95\x5C.LZH [ 1 lines]\r\n!!abc\r\n--- end (1/1)\r\n";
  write_file("MAIL.LOG", log);
  platform.name_offsets["\x95\x5C.ish"] = 2;
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT"}), ExitStatus::kOk);
  EXPECT_FALSE(logged("open_write truncate \x95\x5C.ish"));
  EXPECT_EQ(read_file("OUT.TXT"), log + "\x1A");
  EXPECT_TRUE(
      warned("peltrak: Warning: [\x95\x5C.ish] is no possible file name here (it names a file"
             " in another directory)"))
      << platform.diagnostics_text;
}

// A new file is made by a writer of the write pool, after its lines have gone to it: a name
// that the system refuses only as the file is made (one that passes the list of device names
// but opens as no file on disk, the robust test on Windows; one the file system refuses) can
// not keep its block in the remainder. The run is abandoned, as when a file is not written
// completely, and changes nothing.
struct RefusedAtCreation {
  const char* what;
  void (*refuse)(testing::RecordingPlatform&);
  const char* reason;
};

const RefusedAtCreation kRefusedAtCreation[] = {
    {"opens as a device", [](testing::RecordingPlatform& p) { p.opens_as_device.insert("GHOST.ish"); },
     "it names a device"},
    {"refused by the file system",
     [](testing::RecordingPlatform& p) {
       p.open_errors["GHOST.ish"] = OsError{ErrorKind::kOther, "File name too long"};
     },
     "File name too long"},
};

TEST_F(RunFixture, AHeaderWhoseFileTheSystemRefusesToMakeAbandonsTheRun) {
  if (WritePool::default_writers() == 0)
    GTEST_SKIP() << "with no writers the refusal is known at the open, before the hand-over";
  const std::string log = "<<< GHOST.LZH [ 1 lines]\r\n!!abc\r\n---  (1/1)\r\nend\r\n";
  write_file("MAIL.LOG", log);
  for (const RefusedAtCreation& c : kRefusedAtCreation) {
    testing::RecordingPlatform p;
    c.refuse(p);
    EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kFailed) << c.what;
    EXPECT_NE(std::find(p.log.begin(), p.log.end(), "open_write truncate GHOST.ish"), p.log.end())
        << c.what;
    EXPECT_EQ(testing::list_dir(), std::vector<std::string>{"MAIL.LOG"}) << c.what;
    EXPECT_EQ(read_file("MAIL.LOG"), log) << c.what;
    EXPECT_NE(p.diagnostics_text.find(std::string("peltrak: Warning: [GHOST.ish] was not written "
                                                  "completely (") +
                                      c.reason + ")\npeltrak: not every ish file could be written"
                                                 " completely: GHOST.ish (" + c.reason + ")\n"),
              std::string::npos)
        << p.diagnostics_text;
  }
}

// Windows opens "MAIL " and "MAIL." as the file MAIL; its backup is MAIL.ORG, as for MAIL.
TEST_F(RunFixture, ATargetTypedWithTrailingBlanksOrDotsIsBackedUpByItsOwnName) {
  PELTRAK_SKIP_UNLESS_WINDOWS();
  for (const char* typed : {"MAIL ", "MAIL . ", "MAIL.LOG. "}) {
    std::string name = std::string(typed).starts_with("MAIL.LOG") ? "MAIL.LOG" : "MAIL";
    write_file(name, kLogWithPosting);
    EXPECT_EQ(run({typed}), ExitStatus::kOk) << typed;
    EXPECT_EQ(read_file("MAIL.ORG"), kLogWithPosting) << typed;
    EXPECT_EQ(read_file(name), testing::kRemainderOfPosting) << typed;
    EXPECT_EQ(testing::list_dir(), (std::vector<std::string>{name, "MAIL.ORG", "TEST.ish"}))
        << typed;
    for (const std::string& left : testing::list_dir()) std::filesystem::remove(left);
  }
}

// A name Windows cannot hold is reported as invalid, for the target as for an ish file.
TEST_F(RunFixture, ReportsANameWindowsCannotHoldAsInvalid) {
  PELTRAK_SKIP_UNLESS_WINDOWS();
  EXPECT_EQ(run({"A*B.LOG"}), ExitStatus::kFailed);
  EXPECT_TRUE(says("\n Sorry! I can not find [A*B.LOG] \n")) << platform.console_text;
  EXPECT_TRUE(warned("peltrak: [A*B.LOG]: Invalid file name\n")) << platform.diagnostics_text;
}

// The characters Windows forbids in a name from the log become '_' there, as '/' does; on
// other systems a file may hold them and they stay.
TEST_F(RunFixture, NamesFromTheLogLoseWhatWindowsForbidsThereOnly) {
  write_file("MAIL.LOG",
             "<<< A?B.LZH [ 1 lines]\r\n!!abc\r\n---  (1/1)\r\n"
             "<<< <a|b>.LZH [ 1 lines]\r\n!!def\r\n---  (1/1)\r\n"
             "<<< \"c*\".LZH [ 1 lines]\r\n!!ghi\r\n---  (1/1)\r\nend\r\n");
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT"}), ExitStatus::kOk) << platform.diagnostics_text;
  bool windows = !testing::is_posix_system();
  EXPECT_EQ(read_file(windows ? "A_B.ish" : "A?B.ish"),
            "<<< A?B.LZH [ 1 lines]\r\n!!abc\r\n---  (1/1)\r\n");
  EXPECT_TRUE(file_exists(windows ? "_a_b_.ish" : "<a|b>.ish"));
  EXPECT_TRUE(file_exists(windows ? "_c__.ish" : "\"c*\".ish"));
  EXPECT_EQ(read_file("OUT.TXT"),
            "<<< A?B.LZH [ 1 lines]\r\n<<< <a|b>.LZH [ 1 lines]\r\n<<< \"c*\".LZH [ 1 lines]\r\n"
            "end\r\n\x1A");
  EXPECT_TRUE(says(windows ? " Filename is [A_B.ish       ] ." : " Filename is [A?B.ish       ] ."))
      << platform.console_text;
}

// The decoder check asks what cmd.exe would run for "ish": the current directory first,
// with each extension of PATHEXT, then each entry of PATH.
TEST_F(RunFixture, FindsTheDecoderAsTheCommandInterpreterDoes) {
  PELTRAK_SKIP_UNLESS_WINDOWS();
  testing::make_dir("bin");
  write_file("bin/ISH.COM", "");
  platform.env["PATH"] = dir.path() + "\\bin";
  std::string cwd = platform.current_directory();
  EXPECT_TRUE(equal_folded(find_decoder(platform), dir.path() + "\\bin\\ish.COM"))
      << find_decoder(platform);
  write_file("ISH.EXE", "");
  EXPECT_TRUE(equal_folded(find_decoder(platform), platform.join_path(cwd, "ish.EXE")))
      << find_decoder(platform);
  write_file("ISH.BAT", "");
  write_file("ISH.CMD", "");
  std::filesystem::remove("ISH.EXE");
  EXPECT_TRUE(equal_folded(find_decoder(platform), platform.join_path(cwd, "ish.BAT")))
      << find_decoder(platform);
  std::filesystem::remove("ISH.BAT");
  EXPECT_TRUE(equal_folded(find_decoder(platform), platform.join_path(cwd, "ish.CMD")))
      << find_decoder(platform);
}

// A log deeper than the classic limit of 260 characters is read, backed up and replaced,
// beside a backup name already taken there.
TEST_F(RunFixture, ReplacesALogWhosePathIsLongerThanTheClassicLimit) {
  PELTRAK_SKIP_UNLESS_WINDOWS();
  std::string folder =
      std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\" + std::string(60, 'c');
  std::filesystem::create_directories(folder);
  std::string log = folder + "\\MAIL.LOG";  // 271 characters
  for (const std::string& name : {log, folder + "\\MAIL.ORG"}) {
    Result<std::unique_ptr<ByteSink>> sink = platform.open_write(name, OpenMode::kExclusive);
    ASSERT_TRUE(sink.ok()) << sink.error().message;
    ASSERT_FALSE(sink.value()
                     ->write(testing::kLogWithPosting.data(), testing::kLogWithPosting.size())
                     .failed());
    ASSERT_FALSE(sink.value()->close().failed());
  }
  EXPECT_EQ(run({log}), ExitStatus::kOk) << platform.console_text;
  EXPECT_TRUE(says(" Target file : " + log + " \n")) << platform.console_text;
  EXPECT_TRUE(platform.exists(folder + "\\MAIL.^00"));
  EXPECT_TRUE(platform.exists(log));
  EXPECT_FALSE(file_exists("TMPFILE.TMP"));
  EXPECT_TRUE(file_exists("TEST.ish"));
}

// The ish files are made and written by the writers of the write pool, behind the pass.

// A posting of `lines` ish lines for `name` (8.3, e.g. "A.LZH"), with its closing mark.
std::string posting(const std::string& name, int lines, char fill) {
  std::string text = "<<< " + name + " [ " + std::to_string(lines) + " lines]\r\n";
  for (int i = 0; i < lines; ++i) text += "!!" + std::string(60, fill) + "\r\n";
  return text + "---  (1/1)\r\n";
}

TEST_F(RunFixture, ANamePostedTwiceHoldsTheSecondPostingWhileTheFirstIsStillBeingWritten) {
  // A name is written again only once SAME.ish and SAME.is2 to SAME.is9 are all written:
  // the first SAME.is9 takes its bytes only when, at the next header, the run asks
  // whether SAME.is9 exists: until then they are certainly still on their way. Its two
  // blocks (fewer than the write pool has) then still take a while to write.
  if (WritePool::default_writers() == 0)
    GTEST_SKIP() << "with no writers the held bytes would hold the pass itself";
  platform.hold_writes.insert("SAME.is9");
  std::string prose;
  while (prose.size() <= 300000) prose += std::string(62, 'p') + "\r\n";
  std::string earlier;
  for (int n = 0; n < 8; ++n) earlier += posting("SAME.LZH", 1, 'e');
  std::string first = posting("SAME.LZH", 3000, 'a');
  std::string second = posting("SAME.LZH", 2, 'b');
  write_file("MAIL.LOG", prose + earlier + first + "between\r\n" + second + "end\r\n");
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT"}), ExitStatus::kOk);
  EXPECT_EQ(platform.reopened_while_held, std::vector<std::string>{});
  EXPECT_FALSE(platform.held_gate_timed_out());
  EXPECT_EQ(read_file("SAME.is9"), second);
}

TEST_F(RunFixture, AFullDiskWhileAFileIsWrittenBehindThePassIsReported) {
  write_file("MAIL.LOG", posting("A.LZH", 3000, 'a') + posting("B.LZH", 2, 'b'));
  platform.write_room["A.ish"] = 1000;
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT"}), ExitStatus::kFailed);
  EXPECT_TRUE(
      warned("peltrak: Warning: [A.ish] was not written completely (No space left on"
             " device)\n"))
      << platform.diagnostics_text;
  EXPECT_FALSE(says("Warning"));
  // The failure leaves nothing of the run behind, however far the pass went.
  EXPECT_EQ(testing::list_dir(), std::vector<std::string>{"MAIL.LOG"});
}

}  // namespace
}  // namespace peltrak
