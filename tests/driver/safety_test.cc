// What a run promises around the user's files beyond the separation itself: only a regular
// file is replaced, a capture joined after a Ctrl-Z is searched and the padding after the
// last one is kept, a remainder that changes nothing
// replaces nothing, the run keeps its created files until the commit, and a work file that
// cannot be removed is reported. The same behaviour through
// real signals and permissions is in robustness_posix.cc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run.h"
#include "tests/support/recording_platform.h"
#include "tests/support/run_fixture.h"
#include "tests/support/temp_dir.h"
#include "text/text_stream.h"

namespace peltrak {
namespace {

using testing::file_exists;
using testing::list_dir;
using testing::read_file;
using testing::write_file;

const std::string& kLog = testing::kLogWithPosting;
const std::string& kRemainder = testing::kRemainderOfPosting;
const std::string& kIsh = testing::kIshOfPosting;

using Safety = testing::RunFixture;

// ---------------------------------------------------------------- targets that are no file

struct StreamTarget {
  const char* what;
  std::vector<std::string> args;
  FileKind kind;  // of args[0], as the system reports it
};

// Each would be "replaced": no second name, or only an option after the target.
const StreamTarget kStreamTargets[] = {
    {"a named pipe", {"FIFO"}, FileKind::kOther},
    {"a device, with the decoder asked for", {"/dev/tty", "/i"}, FileKind::kOther},
    {"standard input", {"-"}, FileKind::kMissing},
    {"standard input, the decoder asked for", {"-", "-i"}, FileKind::kMissing},
};

TEST_F(Safety, ATargetThatIsNoRegularFileIsRefusedWithoutASecondName) {
  for (const StreamTarget& c : kStreamTargets) {
    testing::ScopedTempDir fresh;
    testing::RecordingPlatform p;
    p.kinds[c.args[0]] = c.kind;
    p.standard_input = kLog;
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "peltrak");
    EXPECT_EQ(peltrak::run(args, p), ExitStatus::kFailed) << c.what;
    EXPECT_NE(p.diagnostics_text.find("peltrak: [" + c.args[0] +
                                      "] is not a regular file, so I can not replace it; name a"
                                      " second file for the remainder"),
              std::string::npos)
        << c.what << ": " << p.diagnostics_text;
    EXPECT_EQ(p.console_text.find("Target file"), std::string::npos) << c.what;
    for (const std::string& entry : p.log) {
      EXPECT_FALSE(entry.starts_with("open_")) << c.what << ": " << entry;
      EXPECT_FALSE(entry.starts_with("rename")) << c.what << ": " << entry;
    }
    EXPECT_TRUE(list_dir().empty()) << c.what;
  }
}

TEST_F(Safety, StandardInputWithASecondNameIsReadAsAStream) {
  platform.standard_input = kLog;
  EXPECT_EQ(run({"-", "OUT.TXT"}), ExitStatus::kOk);
  EXPECT_TRUE(says("\n Target file : - \n"));
  EXPECT_EQ(read_file("OUT.TXT"), kRemainder);
  EXPECT_EQ(read_file("TEST.ish"), kIsh);
  EXPECT_EQ(list_dir(), (std::vector<std::string>{"OUT.TXT", "TEST.ish"}));
}

TEST_F(Safety, ASymbolicLinkToARegularFileIsReplacedAsBefore) {
  write_file("MAIL.LOG", kLog);
  platform.kinds["LINK.LOG"] = FileKind::kRegular;  // what stat says of a link to MAIL.LOG
  write_file("LINK.LOG", kLog);
  EXPECT_EQ(run({"LINK.LOG"}), ExitStatus::kOk);
  EXPECT_EQ(read_file("LINK.LOG"), kRemainder);
  EXPECT_EQ(read_file("LINK.ORG"), kLog);
}

// ---------------------------------------------------------------- the text after a Ctrl-Z

TEST_F(Safety, ACaptureJoinedAfterACtrlZIsSearchedAndTheCtrlZKeptWhereItStood) {
  // A second capture joined to the first, with a posting of its own and its own Ctrl-Z.
  const std::string second_capture = "\r\nlater capture\r\n" + kLog + "\x1A";
  write_file("MAIL.LOG", kLog + "\x1A" + second_capture);
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kOk);
  EXPECT_EQ(read_file("MAIL.LOG"), kRemainder + "\r\nlater capture\r\n" + kRemainder);
  EXPECT_EQ(read_file("MAIL.ORG"), kLog + "\x1A" + second_capture);
  EXPECT_EQ(read_file("TEST.ish"), kIsh);
  EXPECT_EQ(read_file("TEST.is2"), kIsh);
  EXPECT_TRUE(says("\n I divided 2 ish_file from target file. \n"));
  EXPECT_EQ(platform.diagnostics_text,
            "peltrak: line 6: a Ctrl-Z inside the log; the text after it was searched too\n"
            "peltrak: the old log is kept as MAIL.ORG\n");
}

TEST_F(Safety, ThePaddingAfterTheLastCtrlZIsKeptAfterTheRemainder) {
  // A closed log padded as an XMODEM transfer pads it, more than the reader looks ahead.
  const std::string padding = std::string(2 * kCtrlZLookAhead, '\x1A') + "\r\n\x1A\x1A";
  write_file("MAIL.LOG", kLog + "\x1A" + padding);
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kOk);
  EXPECT_EQ(read_file("MAIL.LOG"), kRemainder + padding);
  EXPECT_EQ(read_file("TEST.ish"), kIsh);
  EXPECT_TRUE(warned("peltrak: [MAIL.LOG] ends its text with a Ctrl-Z; the " +
                     std::to_string(padding.size()) +
                     " bytes after it were kept in the remainder, not searched\n"))
      << platform.diagnostics_text;
  EXPECT_FALSE(warned("inside the log"));
}

TEST_F(Safety, AReadErrorAfterTheCtrlZNeverReplacesTheTarget) {
  // In the text after a Ctrl-Z, and in the padding after the last one.
  const std::string afters[] = {std::string(200, 'x'), std::string(2 * kCtrlZLookAhead, '\r')};
  for (const std::string& after : afters) {
    testing::ScopedTempDir fresh;
    const std::string log = kLog + "\x1A" + after;
    write_file("MAIL.LOG", log);
    platform.read_fails_at["MAIL.LOG"] = log.size() - 50;
    EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kFailed);
    EXPECT_EQ(read_file("MAIL.LOG"), log);
    EXPECT_FALSE(file_exists("MAIL.ORG"));
    EXPECT_FALSE(file_exists("TMPFILE.TMP"));
    EXPECT_FALSE(file_exists("TEST.ish"));
  }
}

TEST_F(Safety, NoWordAboutTheCtrlZWhenNothingFollowsIt) {
  write_file("MAIL.LOG", kLog + "\x1A");
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kOk);
  EXPECT_EQ(read_file("MAIL.LOG"), kRemainder);
  EXPECT_FALSE(warned("Ctrl-Z"));
}

// ---------------------------------------------------------------- a remainder that changes nothing

TEST_F(Safety, ARerunOverALogWhosePostingsNameNoFileAddsNoBackup) {
  // A header whose name column holds no file name: the block stays in the remainder.
  write_file("MAIL.LOG", "<<< NONAME [ 1 lines]\r\n!!abc\r\n---  (1/1)\r\n");
  ASSERT_EQ(run({"MAIL.LOG"}), ExitStatus::kOk);  // the first run adds the Ctrl-Z
  const std::string after_first = read_file("MAIL.LOG");
  platform.diagnostics_text.clear();
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kOk);
  EXPECT_EQ(read_file("MAIL.LOG"), after_first);
  EXPECT_EQ(list_dir(), (std::vector<std::string>{"MAIL.LOG", "MAIL.ORG"}));
  EXPECT_TRUE(
      warned("peltrak: the remainder is the same as [MAIL.LOG] byte for byte; the log"
             " was left as it was\n"))
      << platform.diagnostics_text;
}

// ---------------------------------------------------------------- the run's own files

TEST_F(Safety, TheRunKeepsItsCreatedFilesUntilTheCommitAndNoneAfterIt) {
  write_file("MAIL.LOG", kLog + "<<< OLD.LZH [ 1 lines]\r\n!!abc\r\n---  (1/1)\r\n");
  write_file("OLD.ish", "an earlier run's file");
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kOk);
  EXPECT_TRUE(logged("handle_interruptions"));
  EXPECT_EQ(platform.created_at_end, 0u);
  EXPECT_EQ(list_dir(), (std::vector<std::string>{"MAIL.LOG", "MAIL.ORG", "OLD.ish", "TEST.ish"}));
  EXPECT_TRUE(warned("peltrak: OLD.ish is replaced\n")) << platform.diagnostics_text;
}

// A name posted again goes to a name of its own, FOO.is2 to FOO.is9; once those are all
// written, FOO.is9 is written again. When this run created that file, it is written over
// and cut to its new length rather than emptied at the open; a file from before the run
// gets its new text under a private name.
TEST_F(Safety, AFileThisRunWroteIsWrittenOverWhenItsNameIsPostedAgain) {
  const std::string longer = "<<< TEST.LZH [ 3 lines]\r\n!!abc\r\n!!def\r\n!!ghi\r\n--- (1/1)\r\n";
  const std::string old = "<<< OLD.LZH [ 1 lines]\r\n!!abc\r\n---  (1/1)\r\n";
  std::string log = old;
  for (int n = 0; n < 9; ++n) log += longer;
  write_file("MAIL.LOG", log + kLog + old);
  write_file("OLD.ish", "an earlier run's file");
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT"}), ExitStatus::kOk);
  EXPECT_EQ(read_file("TEST.ish"), longer);
  EXPECT_EQ(read_file("TEST.is8"), longer);
  EXPECT_EQ(read_file("TEST.is9"), kIsh);
  EXPECT_EQ(read_file("OLD.ish"), old);
  EXPECT_EQ(read_file("OLD.is2"), old);
  std::vector<std::string> opens;
  for (const std::string& entry : platform.log)
    if (entry.starts_with("open_write ") &&
        (entry.find("TEST.is9") != std::string::npos || entry.find("OLD.") != std::string::npos ||
         entry.find(".peltrak-") != std::string::npos))
      opens.push_back(entry.substr(
          0, entry.find(".peltrak-") + (entry.find(".peltrak-") != std::string::npos)));
  EXPECT_EQ(opens,
            (std::vector<std::string>{"open_write append OLD.ish", "open_write exclusive .",
                                      "open_write truncate TEST.is9", "open_write rewrite TEST.is9",
                                      "open_write truncate OLD.is2"}));
  EXPECT_EQ(list_dir(),
            (std::vector<std::string>{"MAIL.LOG", "OLD.is2", "OLD.ish", "OUT.TXT", "TEST.is2",
                                      "TEST.is3", "TEST.is4", "TEST.is5", "TEST.is6", "TEST.is7",
                                      "TEST.is8", "TEST.is9", "TEST.ish"}));
}

// ---------------------------------------------------------------- removing the work file

TEST_F(Safety, AWorkFileThatCannotBeRemovedIsReported) {
  write_file("MAIL.LOG", "just prose\r\n");
  platform.remove_errors["TMPFILE.TMP"] = OsError{ErrorKind::kOther, "Permission denied"};
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kFailed);
  EXPECT_TRUE(says(" I could not find ish_file. \n"));
  EXPECT_TRUE(
      warned("peltrak: I could not remove the work file TMPFILE.TMP (Permission denied);"
             " move it away before the next run\n"))
      << platform.diagnostics_text;
  EXPECT_EQ(read_file("MAIL.LOG"), "just prose\r\n");
}

}  // namespace
}  // namespace peltrak
