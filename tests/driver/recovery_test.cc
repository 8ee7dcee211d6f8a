// The next run after one that was killed: the journal it left is settled before anything is
// read. Before its commit: every file it lists that is still the one it made is removed (one
// it made and had not noted yet only while it is empty), a name now holding another file is
// kept and named, and the run goes on (a dry run only says what it would remove). In its
// commit: nothing is changed, the user is told which files are where, the journal stays.
// Locked: another run is working. A journal that can not be made fails the first file.
#include "driver/recovery.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "staging/journal.h"
#include "tests/support/run_fixture.h"
#include "tests/support/system.h"
#include "tests/support/temp_dir.h"

namespace peltrak {
namespace {

using testing::file_exists;
using testing::kIshOfPosting;
using testing::kLogWithPosting;
using testing::kRemainderOfPosting;
using testing::folder;
using testing::list_dir;
using testing::read_file;
using testing::RunFixture;
using testing::write_file;

struct Recovery : RunFixture {
  // `name` in the current folder, as the journal names it.
  std::string here(const std::string& name) {
    return native->join_path(native->current_directory(), name);
  }
  // The identity `name` has now.
  FileIdentity identity(const std::string& name) {
    Result<FileStamp> stamp = native->stamp_of(name);
    return {stamp.value().device, stamp.value().file};
  }
  // Records that `name` was about to be made, and, with `made`, that it is `made`.
  void note(const std::string& name, std::optional<FileIdentity> made) {
    JournalRecord creating;
    creating.kind = RecordKind::kCreating;
    creating.path = here(name);
    records.push_back(creating);
    if (!made) return;
    JournalRecord created = creating;
    created.kind = RecordKind::kCreated;
    created.identity = *made;
    records.push_back(created);
  }
  // Writes the journal: a start record of `started`, then the records noted.
  void write_journal(std::int64_t started = 0) {
    JournalRecord start;
    start.kind = RecordKind::kStart;
    start.time = started;
    std::string bytes = encode_record(start);
    for (const JournalRecord& r : records) bytes += encode_record(r);
    write_file(kJournalName, bytes);
  }
  // Every file of the folder and its bytes.
  // Lays out the files of a run stopped in its pass, and its journal: TEST.ish, TMPFILE.TMP and
  // a private file it made and noted, an empty volume it made and had not noted, a name it
  // noted that now holds another file, one it never made.
  void lay_out_stopped_run() {
    write_file("MAIL.LOG", kLogWithPosting);
    write_file("TEST.ish", "<<< TEST.LZH [ 1 lines]\r\n!!a");
    write_file("TMPFILE.TMP", "prose\r\n");
    write_file(".peltrak-abc123", "half");
    write_file("EMPTY.i01", "");
    write_file("TAKEN.ish", "another program's");
    note("TMPFILE.TMP", identity("TMPFILE.TMP"));
    note("TEST.ish", identity("TEST.ish"));
    note(".peltrak-abc123", identity(".peltrak-abc123"));
    note("EMPTY.i01", std::nullopt);
    note("TAKEN.ish", FileIdentity{identity("TAKEN.ish").device, identity("TAKEN.ish").file + 1});
    note("GONE.ish", std::nullopt);
    write_journal();
  }

  std::unique_ptr<Platform> native = make_native_platform();
  std::vector<JournalRecord> records;
};

TEST_F(Recovery, ARunStoppedBeforeItsCommitHasItsOwnFilesRemovedAndTheRunGoesOn) {
  lay_out_stopped_run();
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kOk);
  EXPECT_TRUE(platform.diagnostics_text.starts_with(
      "peltrak: [TAKEN.ish] is kept: an earlier run was about to make it, and it holds another"
      " file\npeltrak: an earlier run was stopped before it was complete; its 4 files are"
      " removed, and every other file is as it was\n"))
      << platform.diagnostics_text;
  EXPECT_EQ(folder(), (std::map<std::string, std::string>{{"MAIL.LOG", kRemainderOfPosting},
                                                          {"MAIL.ORG", kLogWithPosting},
                                                          {"TAKEN.ish", "another program's"},
                                                          {"TEST.ish", kIshOfPosting}}));
}

TEST_F(Recovery, AFileMadeAndNotYetNotedIsRemovedOnlyWhileEmptyAndNewerThanTheJournal) {
  write_file("MAIL.LOG", kLogWithPosting);
  write_file("FULL.i01", "bytes");
  write_file("OLDER.i01", "");
  note("FULL.i01", std::nullopt);
  note("OLDER.i01", std::nullopt);
  write_journal(INT64_MAX);  // a journal made after both
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kOk);
  EXPECT_TRUE(warned("[FULL.i01] is kept")) << platform.diagnostics_text;
  EXPECT_TRUE(warned("[OLDER.i01] is kept")) << platform.diagnostics_text;
  EXPECT_TRUE(warned("its 0 files are removed"));
  EXPECT_TRUE(file_exists("FULL.i01") && file_exists("OLDER.i01"));
}

TEST_F(Recovery, AJournalWithoutItsFirstRecordIsRemovedAndADamagedOneStopsTheRun) {
  write_file("MAIL.LOG", kLogWithPosting);
  // Stopped as it was made: empty, or its start record cut short.
  JournalRecord start;
  start.kind = RecordKind::kStart;
  for (std::string journal : {std::string(), encode_record(start).substr(0, 9)}) {
    write_file(kJournalName, journal);
    write_file("MAIL.LOG", kLogWithPosting);
    EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT"}), ExitStatus::kOk);
    EXPECT_FALSE(file_exists(kJournalName));
  }
  EXPECT_FALSE(warned("earlier run")) << platform.diagnostics_text;
  std::string damaged = encode_record(start) + encode_record(start);
  damaged[damaged.size() - 3] ^= 1;
  write_file(kJournalName, damaged);
  EXPECT_EQ(run({"MAIL.LOG", "OUT2.TXT"}), ExitStatus::kFailed);
  EXPECT_TRUE(warned("peltrak: .peltrak-journal is here, but it is no journal I can read; nothing"
                     " was read or changed"))
      << platform.diagnostics_text;
  EXPECT_TRUE(file_exists(kJournalName));
  EXPECT_FALSE(file_exists("OUT2.TXT"));
}

TEST_F(Recovery, ADryRunSaysWhatItWouldRemoveAndRemovesNothing) {
  lay_out_stopped_run();
  const std::map<std::string, std::string> before = folder();
  EXPECT_EQ(run({"MAIL.LOG", "-n"}), ExitStatus::kOk);
  EXPECT_TRUE(warned("peltrak: dry run: would remove 4 files of an earlier run\n"))
      << platform.diagnostics_text;
  EXPECT_TRUE(warned("peltrak: dry run: would write TEST.ish (3 lines)\n"))
      << platform.diagnostics_text;
  EXPECT_EQ(folder(), before);
}

TEST_F(Recovery, ARunStoppedInItsCommitChangesNothingAndSaysWhichFilesAreWhere) {
  // Its commit had put DONE.ish in place, not OLD.ish, and (as told by the second case) had
  // renamed the log to its backup or not.
  for (bool log_renamed : {false, true}) {
    testing::ScopedTempDir fresh;
    records.clear();
    platform.diagnostics_text.clear();
    platform.log.clear();
    write_file("MAIL.LOG", kLogWithPosting);
    write_file("TMPFILE.TMP", kRemainderOfPosting);
    write_file(".peltrak-new001", "OLD.ish's new text");
    write_file("OLD.ish", "OLD.ish's old text");
    write_file("DONE.ish", "DONE.ish's new text");
    note("TMPFILE.TMP", identity("TMPFILE.TMP"));
    note(".peltrak-new001", identity(".peltrak-new001"));
    note(".peltrak-new002", identity("DONE.ish"));
    JournalRecord commit;
    commit.kind = RecordKind::kCommit;
    commit.steps = {{StepKind::kNewText, here(".peltrak-new001"), here("OLD.ish"), std::nullopt},
                    {StepKind::kNewText, here(".peltrak-new002"), here("DONE.ish"), std::nullopt},
                    {StepKind::kBackup, here("MAIL.LOG"), here("MAIL.ORG"), identity("MAIL.LOG")},
                    {StepKind::kRemainder, here("TMPFILE.TMP"), here("MAIL.LOG"), std::nullopt}};
    records.push_back(commit);
    write_journal();
    if (log_renamed) {
      ASSERT_FALSE(native->rename_noreplace("MAIL.LOG", "MAIL.ORG").failed());
    }
    const std::map<std::string, std::string> before = folder();
    EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kFailed);
    EXPECT_EQ(platform.diagnostics_text,
              std::string("peltrak: an earlier run was stopped in its commit: put in place: "
                          "DONE.ish; not put in place: OLD.ish, [MAIL.LOG] (") +
                  (log_renamed ? "its old text is in MAIL.ORG, the remainder in TMPFILE.TMP"
                               : "unchanged") +
                  ")\npeltrak: nothing was read or changed; the journal .peltrak-journal stays"
                  " until you have looked at these files: remove it, then run me again\n");
    EXPECT_EQ(folder(), before);
    EXPECT_FALSE(logged("open_read MAIL.LOG"));
  }
}

TEST_F(Recovery, AJournalLockedByAnotherRunStopsThisOneBeforeAnythingIsRead) {
  write_file("MAIL.LOG", kLogWithPosting);
  Result<std::unique_ptr<JournalFile>> held = native->create_journal(kJournalName);
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kFailed);
  EXPECT_EQ(platform.diagnostics_text,
            "peltrak: another run is working in this folder; nothing was read or changed\n");
  EXPECT_FALSE(logged("open_read MAIL.LOG"));
  EXPECT_EQ(list_dir(), (std::vector<std::string>{".peltrak-journal", "MAIL.LOG"}));
}

TEST_F(Recovery, AJournalThatCanNotBeMadeFailsTheFirstFileAsItsOwnFailureWould) {
  platform.journal_error = OsError{ErrorKind::kOther, "Permission denied"};
  write_file("MAIL.LOG", kLogWithPosting);
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kFailed);
  EXPECT_TRUE(
      warned("peltrak: I could not create the work file TMPFILE.TMP (its journal"
             " .peltrak-journal could not be made: Permission denied); [MAIL.LOG] is"
             " unchanged\n"))
      << platform.diagnostics_text;
  // With a device as the second name the first file made is the ish file: its block stays.
  const char* device = testing::is_posix_system() ? "/dev/null" : "NUL";
  EXPECT_EQ(run({"MAIL.LOG", device}), ExitStatus::kFailed);
  EXPECT_TRUE(
      warned("can not be created (its journal .peltrak-journal could not be made:"
             " Permission denied)"))
      << platform.diagnostics_text;
  EXPECT_EQ(list_dir(), std::vector<std::string>{"MAIL.LOG"});
}

}  // namespace
}  // namespace peltrak
