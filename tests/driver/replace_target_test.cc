// Backup naming and the replacement of the target, on real files in a temporary
// directory, with failures injected through the recording platform.
#include "driver/replace_target.h"

#include <gtest/gtest.h>

#include "driver/outcomes.h"
#include "tests/support/recording_platform.h"
#include "tests/support/temp_dir.h"

namespace peltrak {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::RecordingPlatform;
using testing::ScopedTempDir;
using testing::write_file;

// One directory state and the backup name expected from it. Paths are relative, and a directory
// must be listed before anything inside it, since the entries are made in order.
struct BackupCase {
  const char* target;
  std::vector<std::string> existing;  // besides the target; a trailing '/' makes a directory
  const char* backup;
};

// Both bounds are included and the number has at least two digits: numbered("MAIL", 0, 9) gives
// the ten names MAIL.^00 to MAIL.^09. The buffer holds 31 characters, so a base longer than 27
// would be cut short.
std::vector<std::string> numbered(const char* base, int from, int to) {
  std::vector<std::string> names;
  char name[32];
  for (int i = from; i <= to; ++i) {
    std::snprintf(name, sizeof name, "%s.^%02d", base, i);
    names.push_back(name);
  }
  return names;
}

// Joins two lists, the first one in front, so that a table row can mix single names with a
// numbered range.
std::vector<std::string> with(std::vector<std::string> names, std::vector<std::string> more) {
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

// Which backup name each target gets beside what already exists.
const BackupCase kBackupCases[] = {
    {"MAIL.LOG", {}, "MAIL.ORG"},
    {"MAIL.LOG", {"MAIL.ORG"}, "MAIL.^00"},
    {"MAIL.LOG", with({"MAIL.ORG"}, numbered("MAIL", 0, 9)), "MAIL.^10"},
    {"MAIL.LOG", {"MAIL.ORG", "MAIL.^01"}, "MAIL.^00"},  // the lowest free number
    {"MAIL", {}, "MAIL.ORG"},
    {"MAIL", {"MAIL.ORG"}, "MAIL.^00"},
    {"MAIL.ORG", {}, "MAIL.^00"},  // the first candidate is the target itself
    {"A.B", {}, "A.ORG"},
    {"A.BC", {}, "A.ORG"},
    {"ABCDEFGH.TXT", {"ABCDEFGH.ORG"}, "ABCDEFGH.^00"},
    {"MAIL.LOG", {"MAIL.ORG/"}, "MAIL.^00"},        // a directory counts as taken
    {"mail.log", {"MAIL.ORG"}, "mail.^00"},         // names are compared without regard to case
    {"LONGBASENAME.TEXT", {}, "LONGBASENAME.ORG"},  // longer than 8.3: the same rules
    {"A.B.C", {}, "A.ORG"},
    {".profile", {}, ".profile.ORG"},               // nothing before the first '.': the whole name
    {"logs/mail.log", {"logs/"}, "logs/mail.ORG"},  // beside the target
    {"logs/v1.0/MAIL", {"logs/v1.0/"}, "logs/v1.0/MAIL.ORG"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BackupCase. Without it a failed case would be shown as raw bytes.
void PrintTo(const BackupCase& c, std::ostream* os) {
  *os << c.target << " -> " << c.backup;
}

class BackupName : public ::testing::TestWithParam<BackupCase> {};

TEST_P(BackupName, IsTheLowestFreeCandidateAndTheReplacementCompletes) {
  const BackupCase& c = GetParam();
  ScopedTempDir dir;
  // The existing entries come before the target, because a target such as logs/mail.log needs its
  // directory first. Each file's text contains its own name, which lets the end of the test tell
  // whether it was overwritten.
  for (const std::string& name : c.existing) {
    if (name.back() == '/') {
      testing::make_dir(name);
    } else {
      write_file(name, "existing " + name);
    }
  }
  write_file(c.target, "old text");
  // The work file has to differ from the target, or the outcome would be kIdentical and no backup
  // would be made.
  write_file("TMPFILE.TMP", "remainder");
  RecordingPlatform platform;
  {
    Console console(platform.console(), &platform.diagnostics());
    ReplaceOutcome outcome = replace_target(platform, c.target, "TMPFILE.TMP");
    report_replacement(outcome, console);
    EXPECT_EQ(outcome.kind, ReplaceOutcome::Kind::kReplaced);
    EXPECT_EQ(outcome.backup, c.backup);
  }
  // A replacement that succeeds says nothing on either stream.
  EXPECT_EQ(platform.console_text, "");
  EXPECT_EQ(platform.diagnostics_text, "");
  EXPECT_EQ(read_file(c.backup), "old text");
  EXPECT_EQ(read_file(c.target), "remainder");
  EXPECT_FALSE(file_exists("TMPFILE.TMP"));
  // A rename can silently overwrite an existing file, so the right backup name alone does not
  // prove that the others survived. Directories are passed over, having no text to compare.
  for (const std::string& name : c.existing) {
    if (name.back() != '/') {
      EXPECT_EQ(read_file(name), "existing " + name);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupName, ::testing::ValuesIn(kBackupCases));

using Kind = ReplaceOutcome::Kind;

// Runs replace_target on MAIL.LOG with the platform as the test prepared it, and reports it.
struct Replacement {
  // Declared first, so the directory exists before the constructor body writes into it and is
  // destroyed after the platform.
  ScopedTempDir dir;
  RecordingPlatform platform;
  std::string& console_text = platform.diagnostics_text;  // every message is a diagnostic

  // The two texts differ, so a plain run replaces the log. A test that wants the identical case
  // rewrites TMPFILE.TMP before calling run.
  Replacement() {
    write_file("MAIL.LOG", "old text");
    write_file("TMPFILE.TMP", "remainder");
  }
  Kind run() {
    Console console(platform.console(), &platform.diagnostics());
    ReplaceOutcome outcome = replace_target(platform, "MAIL.LOG", "TMPFILE.TMP");
    report_replacement(outcome, console);
    // The Console is still alive when the next line looks at the text, so whatever it buffers must
    // be pushed out first.
    console.flush();
    EXPECT_EQ(platform.console_text, "");
    return outcome.kind;
  }
  // The platform's log without the steps every replacement takes around its renames.
  std::vector<std::string> renames_and_copies() const {
    // rfind with position 0 matches only at the start of a line. The space after each word
    // matters: "copy " leaves out the copy_permissions step, which would otherwise be kept.
    std::vector<std::string> kept;
    for (const std::string& line : platform.log)
      if (line.rfind("rename ", 0) == 0 || line.rfind("copy ", 0) == 0 ||
          line.rfind("remove ", 0) == 0)
        kept.push_back(line);
    return kept;
  }
};

TEST(ReplaceTarget, TwoRunsInARowKeepBothBackups) {
  Replacement r;
  ASSERT_EQ(r.run(), Kind::kReplaced);
  // The first run moved the work file onto MAIL.LOG, so the second needs a new one. With MAIL.ORG
  // now taken, the first remainder is backed up as MAIL.^00.
  write_file("TMPFILE.TMP", "second remainder");
  ASSERT_EQ(r.run(), Kind::kReplaced);
  EXPECT_EQ(read_file("MAIL.ORG"), "old text");
  EXPECT_EQ(read_file("MAIL.^00"), "remainder");
  EXPECT_EQ(read_file("MAIL.LOG"), "second remainder");
}

TEST(ReplaceTarget, BacksUpBeforeItReplacesWithInterruptionsHeldAndTheTargetsPermissions) {
  Replacement r;
  ASSERT_EQ(r.run(), Kind::kReplaced);
  // The whole log is compared because the order is the point. Permissions are set on the work file
  // first, so the new log has them from the moment it appears. Between the two renames no MAIL.LOG
  // exists, which is why interruptions are held across both.
  EXPECT_EQ(r.platform.log,
            (std::vector<std::string>{"copy_permissions MAIL.LOG TMPFILE.TMP", "hold_interruptions",
                                      "rename MAIL.LOG MAIL.ORG", "rename TMPFILE.TMP MAIL.LOG",
                                      "release_interruptions"}));
  EXPECT_EQ(r.console_text, "");
}

TEST(ReplaceTarget, ARemainderIdenticalToTheTargetRenamesNothing) {
  Replacement r;
  write_file("TMPFILE.TMP", "old text");
  ASSERT_EQ(r.run(), Kind::kIdentical);
  // Only the work file goes. No backup is made, so a run that changes nothing does not use up a
  // backup name.
  EXPECT_EQ(r.renames_and_copies(), std::vector<std::string>{"remove TMPFILE.TMP"});
  EXPECT_EQ(read_file("MAIL.LOG"), "old text");
  EXPECT_FALSE(file_exists("TMPFILE.TMP"));
  EXPECT_FALSE(file_exists("MAIL.ORG"));
  EXPECT_EQ(r.console_text,
            "peltrak: the remainder is the same as [MAIL.LOG] byte for byte; the log was left as"
            " it was\n");
}

TEST(ReplaceTarget, AnIdenticalRemainderThatCannotBeRemovedIsAFailure) {
  Replacement r;
  write_file("TMPFILE.TMP", "old text");
  // Errors are injected by file name. The log is untouched here, but the leftover work file gives
  // the outcome a kind of its own.
  r.platform.remove_errors["TMPFILE.TMP"] = OsError{ErrorKind::kOther, "Permission denied"};
  EXPECT_EQ(r.run(), Kind::kIdenticalNotGone);
  EXPECT_EQ(read_file("MAIL.LOG"), "old text");
  EXPECT_NE(r.console_text.find("could not remove TMPFILE.TMP (Permission denied)"),
            std::string::npos)
      << r.console_text;
}

TEST(ReplaceTarget, AllNamesTakenRenamesNothing) {
  Replacement r;
  write_file("MAIL.ORG", "org");
  // With MAIL.ORG this takes all 101 candidates, from MAIL.^00 to MAIL.^99. Each file holds its
  // own name, so the check of MAIL.^99 shows that the last candidate was not reused.
  for (const std::string& name : numbered("MAIL", 0, 99)) write_file(name, name);
  EXPECT_EQ(r.run(), Kind::kNoBackupName);
  EXPECT_TRUE(r.renames_and_copies().empty());
  EXPECT_EQ(read_file("MAIL.LOG"), "old text");
  EXPECT_EQ(read_file("TMPFILE.TMP"), "remainder");
  EXPECT_EQ(read_file("MAIL.^99"), "MAIL.^99");
  EXPECT_NE(r.console_text.find("MAIL.ORG and MAIL.^00 to MAIL.^99 are all taken"),
            std::string::npos)
      << r.console_text;
}

TEST(ReplaceTarget, AFailedBackupRenameLeavesEverythingInPlace) {
  Replacement r;
  // The error is keyed by the name being renamed, so this one hits the first rename, before
  // anything has moved and with nothing to undo.
  r.platform.rename_errors["MAIL.LOG"] = OsError{ErrorKind::kOther, "Permission denied"};
  EXPECT_EQ(r.run(), Kind::kBackupFailed);
  EXPECT_EQ(read_file("MAIL.LOG"), "old text");
  EXPECT_EQ(read_file("TMPFILE.TMP"), "remainder");
  EXPECT_FALSE(file_exists("MAIL.ORG"));
  EXPECT_NE(r.console_text.find("I could not rename [MAIL.LOG] to [MAIL.ORG] (Permission denied)"),
            std::string::npos)
      << r.console_text;
}

TEST(ReplaceTarget, ASecondRenameThatFailsIsUndone) {
  Replacement r;
  // Only renames of TMPFILE.TMP fail, so the backup rename succeeds before it, and so does the
  // rename that brings MAIL.ORG back.
  r.platform.rename_errors["TMPFILE.TMP"] = OsError{ErrorKind::kOther, "Permission denied"};
  EXPECT_EQ(r.run(), Kind::kNotPutInPlace);
  // The log also records the attempt that failed. The third line is the undo.
  EXPECT_EQ(r.renames_and_copies(),
            (std::vector<std::string>{"rename MAIL.LOG MAIL.ORG", "rename TMPFILE.TMP MAIL.LOG",
                                      "rename MAIL.ORG MAIL.LOG"}));
  EXPECT_EQ(read_file("MAIL.LOG"), "old text");
  EXPECT_EQ(read_file("TMPFILE.TMP"), "remainder");
  EXPECT_FALSE(file_exists("MAIL.ORG"));
  EXPECT_NE(r.console_text.find("(Permission denied)"), std::string::npos) << r.console_text;
}

TEST(ReplaceTarget, AcrossFileSystemsTheRemainderIsCopied) {
  Replacement r;
  // The kind of error decides what follows: kCrossDevice leads to a copy, while kOther in the test
  // above leads straight to the undo.
  r.platform.rename_errors["TMPFILE.TMP"] =
      OsError{ErrorKind::kCrossDevice, "Invalid cross-device link"};
  EXPECT_EQ(r.run(), Kind::kReplaced);
  // A copy leaves its source behind, unlike a rename, so the work file is removed as a separate
  // step after it.
  EXPECT_EQ(r.renames_and_copies(),
            (std::vector<std::string>{"rename MAIL.LOG MAIL.ORG", "rename TMPFILE.TMP MAIL.LOG",
                                      "copy TMPFILE.TMP MAIL.LOG", "remove TMPFILE.TMP"}));
  EXPECT_EQ(read_file("MAIL.ORG"), "old text");
  EXPECT_EQ(read_file("MAIL.LOG"), "remainder");
  EXPECT_FALSE(file_exists("TMPFILE.TMP"));
  EXPECT_EQ(r.console_text, "");
}

TEST(ReplaceTarget, AFailedCopyAcrossFileSystemsIsUndone) {
  Replacement r;
  r.platform.rename_errors["TMPFILE.TMP"] =
      OsError{ErrorKind::kCrossDevice, "Invalid cross-device link"};
  // The copy fails when the work file cannot be read: make it a directory.
  std::remove("TMPFILE.TMP");
  // The injected rename error is still needed: once MAIL.LOG has been moved away, a real rename of
  // the directory to that name could succeed, and the copy would never be tried.
  testing::make_dir("TMPFILE.TMP");
  EXPECT_EQ(r.run(), Kind::kNotPutInPlace);
  EXPECT_EQ(read_file("MAIL.LOG"), "old text");
  EXPECT_FALSE(file_exists("MAIL.ORG"));
}

}  // namespace
}  // namespace peltrak
