// A run completes, or leaves every file as it was. An interruption or a failure anywhere
// before the commit (as the pass opens an ish file or a volume, as a private file is made,
// just before the commit; a full disk under any output; a read error; a log that changed)
// leaves the folder byte for byte as it was, over an existing second-name file, an existing
// ish file and new volume files. The commit puts existing files' new texts in place whole;
// a failure inside it names what was put in place, and each of its renames failing in turn
// (with the rename that would undo it, or without) leaves the folder as its messages say. The
// journal lists the commit's renames before the first. The same through real signals is in
// robustness_posix.cc.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "driver/run.h"
#include "staging/journal.h"
#include "tests/support/recording_platform.h"
#include "tests/support/run_fixture.h"
#include "tests/support/system.h"
#include "tests/support/temp_dir.h"
#include "write_pool/write_pool.h"

namespace peltrak {
namespace {

namespace fs = std::filesystem;
using testing::file_exists;
using testing::folder;
using testing::list_dir;
using testing::read_file;
using testing::RecordingPlatform;
using testing::ScopedTempDir;
using testing::write_file;

// A single-volume posting, a posting in two volumes and one whose ish file exists.
const std::string& kLog = testing::kLogOfThreePostings;
const std::string kOldIsh = "an earlier run's OLD.ish";
const std::string kKeep = "the user's KEEP.TXT";
const std::string kNothingChanged =
    "nothing was changed: the files this run made are removed, every other file is as it was,"
    " and the run can be repeated\n";

// Lays out the log, KEEP.TXT and OLD.ish.
void lay_out_folder() {
  write_file("MAIL.LOG", kLog);
  write_file("KEEP.TXT", kKeep);
  write_file("OLD.ish", kOldIsh);
}

// Lays out a log with an incomplete posting of OLD, OLD.ish from before the run, and OLD.is2
// to OLD.is9 taken: the posting's text has no free name and is discarded at the commit.
void lay_out_incomplete_posting_with_no_free_name() {
  write_file("MAIL.LOG", "prose\r\n<<< OLD.LZH [ 2 lines]\r\n!!x\r\ntail\r\n");
  write_file("OLD.ish", kOldIsh);
  for (char n = '2'; n <= '9'; ++n) write_file(std::string("OLD.is") + n, "old");
}

struct Abandoned {
  const char* what;
  std::function<void(RecordingPlatform&)> prepare;
  ExitStatus status;
  const char* reason;  // what standard error says before the closing line
};

const Abandoned kAbandoned[] = {
    {"interrupted as the first ish file is opened",
     [](RecordingPlatform& p) { p.interrupt_at = "open_write truncate TEST.ish"; },
     interrupted_status(2), "peltrak: interrupted by SIGINT; "},
    {"interrupted as the second volume is opened",
     [](RecordingPlatform& p) { p.interrupt_at = "open_write append MULTI.i02"; },
     interrupted_status(2), "peltrak: interrupted by SIGINT; "},
    {"interrupted as the existing ish file's new text is begun",
     [](RecordingPlatform& p) { p.interrupt_at = "open_write append OLD.ish"; },
     interrupted_status(2), "peltrak: interrupted by SIGINT; "},
    {"interrupted just before the commit",
     [](RecordingPlatform& p) {
       p.interrupt_at = "stamp MAIL.LOG";
       p.interrupt_at_occurrence = 2;
     },
     interrupted_status(2), "peltrak: interrupted by SIGINT; "},
    {"a full disk under the first ish file",
     [](RecordingPlatform& p) { p.write_room["TEST.ish"] = 5; }, ExitStatus::kFailed,
     "not every ish file could be written completely: TEST.ish (No space left on device)\n"
     "peltrak: "},
    {"a full disk under the second volume",
     [](RecordingPlatform& p) { p.write_room["MULTI.i02"] = 3; }, ExitStatus::kFailed,
     "not every ish file could be written completely: MULTI.i02 (No space left on device)\n"
     "peltrak: "},
    {"a full disk under the private files",
     [](RecordingPlatform& p) { p.write_room[".peltrak-*"] = 10; }, ExitStatus::kFailed,
     "peltrak: "},
    {"a full disk under the work file",
     [](RecordingPlatform& p) { p.write_room["TMPFILE.TMP"] = 10; }, ExitStatus::kFailed,
     "peltrak: "},
    {"a read error in the second volume",
     [](RecordingPlatform& p) { p.read_fails_at["MAIL.LOG"] = kLog.find("!!v2"); },
     ExitStatus::kFailed, "(Input/output error)\npeltrak: "},
    {"a log that grew while it was read",
     [](RecordingPlatform& p) {
       p.stamp_size_from["MAIL.LOG"] = {2, kLog.size() + 17};
     },
     ExitStatus::kFailed,
     "peltrak: [MAIL.LOG] changed while it was read; nothing was replaced; run me again when it"
     " is complete\npeltrak: "},
};

TEST(Commit, AFailureOrInterruptionBeforeTheCommitLeavesTheFolderAsItWas) {
  for (const Abandoned& c : kAbandoned) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"peltrak", "MAIL.LOG"}, {"peltrak", "MAIL.LOG", "KEEP.TXT"}}) {
      if (args.size() == 3 && std::string(c.what).find("work file") != std::string::npos) continue;
      ScopedTempDir fresh;
      lay_out_folder();
      const std::map<std::string, std::string> before = folder();
      RecordingPlatform p;
      c.prepare(p);
      EXPECT_EQ(peltrak::run(args, p), c.status) << c.what << ", " << args.size();
      EXPECT_EQ(folder(), before) << c.what << ", " << args.size();
      EXPECT_NE(p.diagnostics_text.find(std::string(c.reason) + kNothingChanged), std::string::npos)
          << c.what << ": " << p.diagnostics_text;
      EXPECT_FALSE(p.diagnostics_text.find(" is replaced\n") != std::string::npos) << c.what;
      // A log not read to its end tells nothing of blocks running to its end.
      EXPECT_EQ(p.diagnostics_text.find("runs to the end of the log"), std::string::npos)
          << c.what << ": " << p.diagnostics_text;
    }
  }
}

// A file the run made and could not remove when the run was abandoned is named, with the
// reason, for the user to remove; the closing line does not say that nothing was changed.
TEST(Commit, AFileTheRunMadeAndCouldNotRemoveIsNamed) {
  ScopedTempDir fresh;
  lay_out_folder();
  RecordingPlatform p;
  p.read_fails_at["MAIL.LOG"] = kLog.find("!!v2");
  p.remove_errors["TEST.ish"] = OsError{ErrorKind::kOther, "Permission denied"};
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kFailed);
  EXPECT_NE(p.diagnostics_text.find("peltrak: I could not remove [TEST.ish], which this run made "
                                    "(Permission denied); remove it before the next run\n"),
            std::string::npos)
      << p.diagnostics_text;
  EXPECT_EQ(p.diagnostics_text.find(kNothingChanged), std::string::npos) << p.diagnostics_text;
  EXPECT_TRUE(file_exists("TEST.ish"));
}

// A commit that stopped after putting a text in place removes the private files of the texts
// it did not put; one it can not remove is named, with the reason. The first text staged is
// begun before the second can fail, so it is put whichever thread fails.
TEST(Commit, APrivateFileAStoppedCommitCouldNotRemoveIsNamed) {
  ScopedTempDir dir;
  lay_out_folder();
  write_file("TEST.ish", "an earlier run's TEST.ish");
  RecordingPlatform p;
  p.rename_errors["OLD.ish"] = OsError{ErrorKind::kOther, "Permission denied"};
  p.remove_errors[".peltrak-*"] = OsError{ErrorKind::kOther, "Operation not permitted"};
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kFailed);
  EXPECT_NE(p.diagnostics_text.find("peltrak: I could not remove [.peltrak-"), std::string::npos)
      << p.diagnostics_text;
  EXPECT_NE(p.diagnostics_text.find("which this run made (Operation not permitted)"),
            std::string::npos)
      << p.diagnostics_text;
  EXPECT_EQ(read_file("OLD.ish"), kOldIsh);
}

// The text of an incomplete posting that has no free name to go to is discarded at the
// commit; a private file of it that can not be removed stays among the run's files, and is
// named.
TEST(Commit, ADiscardedTextsPrivateFileThatCanNotBeRemovedIsNamed) {
  ScopedTempDir dir;
  lay_out_incomplete_posting_with_no_free_name();
  RecordingPlatform p;
  p.remove_errors[".peltrak-*"] = OsError{ErrorKind::kOther, "Operation not permitted"};
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kFailed);
  EXPECT_NE(p.diagnostics_text.find("peltrak: I could not remove [.peltrak-"), std::string::npos)
      << p.diagnostics_text;
  EXPECT_EQ(read_file("OLD.ish"), kOldIsh);
}

// The journal's record of the commit lists the renames it is about to make: a discarded text
// is removed, not renamed, and is not among them.
TEST(Commit, TheJournalsCommitRecordListsNoStepForADiscardedText) {
  ScopedTempDir dir;
  lay_out_incomplete_posting_with_no_free_name();
  RecordingPlatform p;
  std::optional<JournalReading> journal;  // as the commit's first rename finds it
  p.before_rename = [&](const std::string&, const std::string&) {
    if (!journal) journal = read_records(read_file(kJournalName));
  };
  ASSERT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kOk) << p.diagnostics_text;
  ASSERT_TRUE(journal);
  ASSERT_FALSE(journal->records.empty());
  const JournalRecord& commit = journal->records.back();
  ASSERT_EQ(commit.kind, RecordKind::kCommit);
  EXPECT_FALSE(commit.steps.empty());
  for (const CommitStep& step : commit.steps)
    EXPECT_EQ(step.from.find(".peltrak-"), std::string::npos) << step.from << " -> " << step.to;
}

// The commit begins only once the journal has recorded its renames (the only record that
// names the backup): when it can not, the run is abandoned and the folder is as it was.
TEST(Commit, ACommitTheJournalCouldNotRecordIsNotBegun) {
  ScopedTempDir fresh;
  lay_out_folder();
  const std::map<std::string, std::string> before = folder();
  RecordingPlatform p;
  p.journal_append_errors["MAIL.ORG"] = OsError{ErrorKind::kNoSpace, "No space left on device"};
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kFailed);
  EXPECT_NE(p.diagnostics_text.find("peltrak: the journal .peltrak-journal could not record the "
                                    "commit (No space left on device)\n"),
            std::string::npos)
      << p.diagnostics_text;
  EXPECT_NE(p.diagnostics_text.find(kNothingChanged), std::string::npos) << p.diagnostics_text;
  EXPECT_EQ(folder(), before);
}

// A file another program makes under a new ish name after the run found that name missing
// is never emptied: its creation is refused as taken. With writers the run then fails and
// leaves every other file as it was; without them the posting's lines stay in the remainder.
TEST(Commit, AFileAnotherProgramMakesMeanwhileIsRefusedAndKept) {
  PELTRAK_SKIP_UNLESS_POSIX();  // Windows asks the system about each name as it is made
  ScopedTempDir fresh;
  lay_out_folder();
  std::map<std::string, std::string> before = folder();
  RecordingPlatform p;
  p.made_meanwhile["TEST.ish"] = "another program's TEST.ish";
  ExitStatus status = peltrak::run({"peltrak", "MAIL.LOG"}, p);
  EXPECT_EQ(read_file("TEST.ish"), "another program's TEST.ish");
  if (WritePool::default_writers() == 0) {
    EXPECT_NE(p.diagnostics_text.find("[TEST.ish] can not be created ("), std::string::npos)
        << p.diagnostics_text;
    EXPECT_NE(read_file("MAIL.LOG").find("!!abc\r\n"), std::string::npos);
    return;
  }
  EXPECT_EQ(status, ExitStatus::kFailed);
  before["TEST.ish"] = "another program's TEST.ish";
  EXPECT_EQ(folder(), before);
  EXPECT_NE(p.diagnostics_text.find("[TEST.ish] was not written completely ("), std::string::npos)
      << p.diagnostics_text;
  EXPECT_NE(p.diagnostics_text.find(kNothingChanged), std::string::npos) << p.diagnostics_text;
}

// An interruption at any step of the run before its commit (each file's creation among them:
// the work file made with interruptions held, every ish and volume file opened, an existing
// file's private new text made, the log's last look) leaves the folder as it was.
TEST(Commit, AnInterruptionAtAnyStepBeforeTheCommitLeavesTheFolderAsItWas) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"peltrak", "MAIL.LOG"}, {"peltrak", "MAIL.LOG", "KEEP.TXT"}}) {
    std::vector<std::string> steps;
    {
      ScopedTempDir dry;
      lay_out_folder();
      RecordingPlatform p;
      ASSERT_EQ(peltrak::run(args, p), ExitStatus::kOk);
      // The commit begins where interruptions are held for the first rename.
      auto first_rename = std::find_if(p.log.begin(), p.log.end(), [](const std::string& line) {
        return line.starts_with("copy_permissions") || line.starts_with("rename");
      });
      ASSERT_NE(first_rename, p.log.end());
      auto commit =
          std::find(std::make_reverse_iterator(first_rename), p.log.rend(), "hold_interruptions")
              .base() -
          1;
      // A private name is random: its step is known by what comes before the random part.
      for (auto step = p.log.begin(); step != commit; ++step)
        steps.push_back(step->substr(
            0, step->find(".peltrak-") + 9 * (step->find(".peltrak-") != std::string::npos)));
    }
    ASSERT_GE(steps.size(), 13u);
    for (std::size_t k = 0; k < steps.size(); ++k) {
      ScopedTempDir fresh;
      lay_out_folder();
      const std::map<std::string, std::string> before = folder();
      RecordingPlatform p;
      p.interrupt_at = steps[k];
      p.interrupt_at_occurrence =
          static_cast<int>(std::count(steps.begin(), steps.begin() + k + 1, steps[k]));
      const std::string label = steps[k] + " #" + std::to_string(p.interrupt_at_occurrence);
      EXPECT_EQ(peltrak::run(args, p), interrupted_status(2)) << label;
      EXPECT_EQ(folder(), before) << label;
      EXPECT_NE(p.diagnostics_text.find(kNothingChanged), std::string::npos) << label;
    }
  }
}

TEST(Commit, ExistingFilesGetTheirNewTextsWholeAtTheCommit) {
  ScopedTempDir dir;
  lay_out_folder();
  RecordingPlatform p;
  ASSERT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "KEEP.TXT"}, p), ExitStatus::kOk)
      << p.diagnostics_text;
  EXPECT_EQ(list_dir(), (std::vector<std::string>{"KEEP.TXT", "MAIL.LOG", "MULTI.i01", "MULTI.i02",
                                                  "OLD.ish", "TEST.ish"}));
  EXPECT_EQ(read_file("OLD.ish"), "<<< OLD.LZH [ 1 lines]\r\n!!old\r\n--- end (1/1)\r\n");
  EXPECT_TRUE(read_file("KEEP.TXT").starts_with("prose\r\n<<< TEST.LZH [ 1 lines]\r\n"));
  EXPECT_EQ(read_file("MAIL.LOG"), kLog);
  EXPECT_EQ(p.diagnostics_text,
            "peltrak: OLD.ish already exists and is replaced by the posting at line 14\n"
            "peltrak: KEEP.TXT is replaced\npeltrak: OLD.ish is replaced\n");
  // Nothing of the user's was renamed before the pass was done and the commit began.
  auto first_rename = std::find_if(p.log.begin(), p.log.end(), [](const std::string& line) {
    return line.starts_with("rename");
  });
  auto commit = std::find(p.log.begin(), p.log.end(), "hold_interruptions");
  EXPECT_TRUE(commit < first_rename);
}

// One that comes while the commit renames is acted on when it is done.
// A name from before the run posted twice: the first posting is its new text, the second
// goes to a name of its own, and the file itself is never said to be emptied.
TEST(Commit, AFileFromBeforeTheRunPostedTwiceIsReplacedOnceTheLaterPostingGoesToIs2) {
  ScopedTempDir dir;
  lay_out_folder();
  write_file("MAIL.LOG", kLog + "<<< OLD.LZH [ 1 lines]\r\n!!new\r\n--- end (1/1)\r\n");
  RecordingPlatform p;
  ASSERT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "OUT.TXT"}, p), ExitStatus::kOk);
  EXPECT_EQ(read_file("OLD.ish"), "<<< OLD.LZH [ 1 lines]\r\n!!old\r\n--- end (1/1)\r\n");
  EXPECT_EQ(read_file("OLD.is2"), "<<< OLD.LZH [ 1 lines]\r\n!!new\r\n--- end (1/1)\r\n");
  EXPECT_EQ(p.diagnostics_text,
            "peltrak: OLD.ish already exists and is replaced by the posting at line 14\n"
            "peltrak: OLD.ish is replaced\n");
}

TEST(Commit, AnInterruptionInsideTheCommitLetsItCompleteAndRemovesNothing) {
  ScopedTempDir dir;
  lay_out_folder();
  RecordingPlatform p;
  p.interrupt_at = "rename TMPFILE.TMP MAIL.LOG";
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), interrupted_status(2));
  EXPECT_EQ(list_dir(), (std::vector<std::string>{"KEEP.TXT", "MAIL.LOG", "MAIL.ORG", "MULTI.i01",
                                                  "MULTI.i02", "OLD.ish", "TEST.ish"}));
  EXPECT_TRUE(p.diagnostics_text.ends_with(
      "peltrak: interrupted by SIGINT after the run was complete; its files stay\n"))
      << p.diagnostics_text;
}

TEST(Commit, ARunOfManyFilesRemovesThemAll) {
  ScopedTempDir dir;
  std::string log;
  for (int i = 0; i < 300; ++i)
    log += "<<< F" + std::to_string(1000 + i) + ".LZH [ 1 lines]\r\n!!abc\r\n--- end (1/1)\r\n";
  write_file("MAIL.LOG", log);
  RecordingPlatform p;
  p.read_fails_at["MAIL.LOG"] = log.size();  // the last read, after every posting
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kFailed);
  EXPECT_EQ(list_dir(), std::vector<std::string>{"MAIL.LOG"});
}

// The log held open by another program: the system refuses its rename.
TEST(Commit, ARefusedRenameOfTheLogLeavesNothingForTheNextRunToTripOn) {
  ScopedTempDir dir;
  write_file("MAIL.LOG", kLog.substr(0, kLog.find("<<< OLD")));
  const std::map<std::string, std::string> before = folder();
  RecordingPlatform p;
  p.rename_errors["MAIL.LOG"] = OsError{ErrorKind::kOther, "Device or resource busy"};
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kFailed);
  EXPECT_EQ(folder(), before);
  EXPECT_TRUE(p.diagnostics_text.ends_with(
      "peltrak: I could not rename [MAIL.LOG] to [MAIL.ORG] (Device or resource busy)\npeltrak: " +
      kNothingChanged))
      << p.diagnostics_text;
  RecordingPlatform again;
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, again), ExitStatus::kOk);
  EXPECT_EQ(list_dir(), (std::vector<std::string>{"MAIL.LOG", "MAIL.ORG", "MULTI.i01", "MULTI.i02",
                                                  "TEST.ish"}));
}

TEST(Commit, AFailureHalfwayThroughTheCommitNamesWhatWasPutInPlace) {
  ScopedTempDir dir;
  lay_out_folder();
  RecordingPlatform p;
  p.rename_errors["MAIL.LOG"] = OsError{ErrorKind::kOther, "Device or resource busy"};
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kFailed);
  EXPECT_TRUE(p.diagnostics_text.ends_with(
      "peltrak: OLD.ish is replaced\n"
      "peltrak: I could not rename [MAIL.LOG] to [MAIL.ORG] (Device or resource busy)\n"
      "peltrak: the commit stopped: put in place: OLD.ish; not put in place: [MAIL.LOG]"
      " (unchanged)\n"))
      << p.diagnostics_text;
  EXPECT_EQ(read_file("MAIL.LOG"), kLog);
  EXPECT_EQ(read_file("OLD.ish"), "<<< OLD.LZH [ 1 lines]\r\n!!old\r\n--- end (1/1)\r\n");
  EXPECT_EQ(list_dir(), (std::vector<std::string>{"KEEP.TXT", "MAIL.LOG", "MULTI.i01", "MULTI.i02",
                                                  "OLD.ish", "TEST.ish"}));
}

TEST(Commit, AnExistingFileThatCannotBePutInPlaceStopsTheCommit) {
  // The first step of the commit: nothing was put in place, so the run is abandoned.
  {
    ScopedTempDir dir;
    lay_out_folder();
    const std::map<std::string, std::string> before = folder();
    RecordingPlatform p;
    p.rename_errors["OLD.ish"] = OsError{ErrorKind::kOther, "Permission denied"};
    EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kFailed);
    EXPECT_TRUE(p.diagnostics_text.ends_with(
        "peltrak: I could not put the new text of [OLD.ish] in place (Permission denied)\n"
        "peltrak: " +
        kNothingChanged))
        << p.diagnostics_text;
    EXPECT_EQ(folder(), before);
  }
  // A later step: KEEP.TXT stays replaced, the rest stays as it was.
  ScopedTempDir dir;
  lay_out_folder();
  RecordingPlatform p;
  p.rename_errors["OLD.ish"] = OsError{ErrorKind::kOther, "Permission denied"};
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "KEEP.TXT"}, p), ExitStatus::kFailed);
  EXPECT_TRUE(p.diagnostics_text.ends_with(
      "peltrak: KEEP.TXT is replaced\n"
      "peltrak: I could not put the new text of [OLD.ish] in place (Permission denied)\n"
      "peltrak: the commit stopped: put in place: KEEP.TXT; not put in place: OLD.ish\n"))
      << p.diagnostics_text;
  EXPECT_EQ(read_file("OLD.ish"), kOldIsh);
  EXPECT_NE(read_file("KEEP.TXT"), kKeep);
  for (const std::string& name : list_dir()) EXPECT_FALSE(name.starts_with(".peltrak-")) << name;
}

using Folder = std::map<std::string, std::string>;

// The renames of a run as its platform's log shows them (all of them the commit's), each
// private name (random) as ".peltrak-*".
std::vector<std::string> renames_of_run(const std::vector<std::string>& log) {
  std::vector<std::string> renames;
  for (auto line = log.begin(); line != log.end(); ++line) {
    if (!line->starts_with("rename ")) continue;
    std::string rename = *line;
    for (std::size_t at = rename.find(".peltrak-"); at != std::string::npos;
         at = rename.find(".peltrak-", at + 1))
      rename.replace(at + 9, 6, "*");
    renames.push_back(rename);
  }
  return renames;
}

// The private name standard error gives the old text of a file that could not go back.
std::string old_text_named_in(const std::string& said) {
  std::size_t at = said.find("its old text is in .peltrak-");
  return at == std::string::npos ? "(none named)" : said.substr(at + 19, 15);
}

// A rename of the commit that fails, and the folder it leaves, from the folder before the
// run, the one a run that completes leaves, and what standard error says.
struct FailedRename {
  const char* what;
  std::function<void(RecordingPlatform&)> prepare;
  std::function<Folder(Folder before, Folder done, const std::string& said)> leaves;
  ExitStatus status;
  const char* said;  // a part of standard error
};

const OsError kBusy{ErrorKind::kOther, "Device or resource busy"};

// Each rename of a commit that puts OLD.ish's new text in place and replaces the log fails in
// turn; each second rename also with the rename that undoes the first failing.
const FailedRename kFailedRenames[] = {
    {"OLD.ish moved aside", [](RecordingPlatform& p) { p.rename_errors["OLD.ish"] = kBusy; },
     [](Folder before, Folder, const std::string&) { return before; }, ExitStatus::kFailed,
     "peltrak: I could not put the new text of [OLD.ish] in place (Device or resource busy)\n"
     "peltrak: nothing was changed"},
    {"the new text of OLD.ish to its name: the old text goes back",
     [](RecordingPlatform& p) {
       p.rename_errors_to["OLD.ish"] = {kBusy, 1, 1};
     },
     [](Folder before, Folder, const std::string&) { return before; }, ExitStatus::kFailed,
     "peltrak: I could not put the new text of [OLD.ish] in place (Device or resource busy)\n"
     "peltrak: nothing was changed"},
    {"the new text of OLD.ish to its name, and the old text back",
     [](RecordingPlatform& p) {
       p.rename_errors_to["OLD.ish"] = {kBusy, 1, 2};
     },
     [](Folder before, Folder, const std::string& said) {
       before[old_text_named_in(said)] = before.at("OLD.ish");
       before.erase("OLD.ish");
       return before;
     },
     ExitStatus::kFailed,
     "peltrak: I could not put the new text of [OLD.ish] in place (Device or resource busy;"
     " its old text is in .peltrak-"},
    {"the old text of OLD.ish finds a private name only at its second draw",
     [](RecordingPlatform& p) {
       p.rename_errors_to[".peltrak-*"] = {{ErrorKind::kExists, "File exists"}, 1, 1};
     },
     [](Folder, Folder done, const std::string&) { return done; }, ExitStatus::kOk,
     "peltrak: OLD.ish is replaced\n"},
    {"the old text of OLD.ish finds no private name",
     [](RecordingPlatform& p) {
       p.rename_errors_to[".peltrak-*"] = {{ErrorKind::kExists, "File exists"}, 1, 1000};
     },
     [](Folder before, Folder, const std::string&) { return before; }, ExitStatus::kFailed,
     "peltrak: I could not put the new text of [OLD.ish] in place (File exists)\n"},
    {"the log to its backup", [](RecordingPlatform& p) { p.rename_errors["MAIL.LOG"] = kBusy; },
     [](Folder before, Folder done, const std::string&) {
       done["MAIL.LOG"] = before.at("MAIL.LOG");
       done.erase("MAIL.ORG");
       return done;
     },
     ExitStatus::kFailed,
     "peltrak: OLD.ish is replaced\n"
     "peltrak: I could not rename [MAIL.LOG] to [MAIL.ORG] (Device or resource busy)\n"
     "peltrak: the commit stopped: put in place: OLD.ish; not put in place: [MAIL.LOG]"
     " (unchanged)\n"},
    {"the remainder to the log's name: the log goes back",
     [](RecordingPlatform& p) {
       p.rename_errors_to["MAIL.LOG"] = {kBusy, 1, 1};
     },
     [](Folder before, Folder done, const std::string&) {
       done["MAIL.LOG"] = before.at("MAIL.LOG");
       done.erase("MAIL.ORG");
       return done;
     },
     ExitStatus::kFailed,
     "peltrak: OLD.ish is replaced\n"
     "peltrak: I could not put the remainder in place of [MAIL.LOG] (Device or resource busy)\n"
     "peltrak: the commit stopped: put in place: OLD.ish; not put in place: [MAIL.LOG]"
     " (unchanged)\n"},
    {"the remainder to the log's name, and the log back",
     [](RecordingPlatform& p) {
       p.rename_errors_to["MAIL.LOG"] = {kBusy, 1, 2};
     },
     [](Folder, Folder done, const std::string&) {
       done["TMPFILE.TMP"] = done.at("MAIL.LOG");
       done.erase("MAIL.LOG");
       return done;
     },
     ExitStatus::kFailed,
     "peltrak: I could not put the remainder in place of [MAIL.LOG] (Device or resource busy),"
     " nor rename [MAIL.ORG] back (Device or resource busy); the old text is in [MAIL.ORG], the"
     " remainder is in TMPFILE.TMP\n"},
};

TEST(Commit, EachRenameOfTheCommitFailingLeavesTheFolderAsItSays) {
  Folder before, done;
  {
    ScopedTempDir dir;
    lay_out_folder();
    before = folder();
    RecordingPlatform p;
    ASSERT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kOk) << p.diagnostics_text;
    done = folder();
    // The renames the table fails, each in turn.
    EXPECT_EQ(
        renames_of_run(p.log),
        (std::vector<std::string>{"rename OLD.ish .peltrak-*", "rename .peltrak-* OLD.ish",
                                  "rename MAIL.LOG MAIL.ORG", "rename TMPFILE.TMP MAIL.LOG"}));
  }
  for (const FailedRename& c : kFailedRenames) {
    ScopedTempDir dir;
    lay_out_folder();
    RecordingPlatform p;
    c.prepare(p);
    EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), c.status) << c.what;
    EXPECT_EQ(folder(), c.leaves(before, done, p.diagnostics_text)) << c.what;
    EXPECT_NE(p.diagnostics_text.find(c.said), std::string::npos) << c.what << "\n"
                                                                  << p.diagnostics_text;
    // A folder in which a file lost its name is not said to be as it was.
    if (folder().count("OLD.ish") == 0) {
      EXPECT_EQ(p.diagnostics_text.find("nothing was changed"), std::string::npos)
          << c.what << "\n"
          << p.diagnostics_text;
    }
  }
}

// The journal records the commit with every rename it is to make before it makes the first,
// and only those: a run killed in its commit is then known as one, and the next changes nothing.
TEST(Commit, TheJournalListsTheCommitsRenamesBeforeTheFirst) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> steps;  // kind, from, to; a private name as ".peltrak-*"
  } cases[] = {
      {{"peltrak", "MAIL.LOG"},
       {"new text .peltrak-* OLD.ish", "backup MAIL.LOG MAIL.ORG",
        "remainder TMPFILE.TMP MAIL.LOG"}},
      {{"peltrak", "MAIL.LOG", "KEEP.TXT"},
       {"new text .peltrak-* KEEP.TXT", "new text .peltrak-* OLD.ish"}},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    lay_out_folder();
    RecordingPlatform p;
    std::mutex mutex;
    std::optional<EarlierRun> at_first_rename;
    p.before_rename = [&](const std::string&, const std::string&) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!at_first_rename) at_first_rename = earlier_run_of(read_records(read_file(kJournalName)));
    };
    ASSERT_EQ(peltrak::run(c.args, p), ExitStatus::kOk) << p.diagnostics_text;
    ASSERT_TRUE(at_first_rename.has_value());
    EXPECT_TRUE(at_first_rename->commit_begun) << c.args.size();
    std::vector<std::string> steps;
    for (const CommitStep& step : at_first_rename->steps) {
      std::string from = fs::path(step.from).filename().string();
      if (from.starts_with(".peltrak-")) from = ".peltrak-*";
      const char* kind = step.kind == StepKind::kNewText  ? "new text"
                         : step.kind == StepKind::kBackup ? "backup"
                                                          : "remainder";
      steps.push_back(std::string(kind) + " " + from + " " + fs::path(step.to).filename().string());
    }
    EXPECT_EQ(steps, c.steps) << c.args.size();
  }
}

// A file put in place that could not keep its old file's permissions, or whose old text or
// work file could not be removed, is replaced all the same; each is said, with its reason,
// and the run ends with status 2.
TEST(Commit, WhatAReplacedFileCouldNotKeepIsSaidAndFailsTheRun) {
  const OsError denied{ErrorKind::kOther, "Operation not permitted"};
  struct Case {
    const char* what;
    std::function<void(RecordingPlatform&)> prepare;
    std::string said;
  } cases[] = {
      {"the log's permissions",
       [&](RecordingPlatform& p) { p.permission_errors["TMPFILE.TMP"] = denied; },
       "peltrak: [MAIL.LOG] was replaced, but its permissions could not be kept (Operation not "
       "permitted)\n"},
      {"the log's permissions, copied across file systems",
       [&](RecordingPlatform& p) {
         p.rename_errors["TMPFILE.TMP"] = OsError{ErrorKind::kCrossDevice, "cross-device"};
         p.permission_errors["MAIL.LOG"] = denied;
       },
       "peltrak: [MAIL.LOG] was replaced, but its permissions could not be kept (Operation not "
       "permitted)\n"},
      {"the work file copied across file systems",
       [&](RecordingPlatform& p) {
         p.rename_errors["TMPFILE.TMP"] = OsError{ErrorKind::kCrossDevice, "cross-device"};
         p.remove_errors["TMPFILE.TMP"] = denied;
       },
       "peltrak: I could not remove the work file TMPFILE.TMP (Operation not permitted); move it "
       "away before the next run\n"},
      {"an existing ish file's permissions",
       [&](RecordingPlatform& p) { p.permission_errors[".peltrak-*"] = denied; },
       "peltrak: [OLD.ish] was replaced, but its permissions could not be kept (Operation not "
       "permitted)\n"},
      {"an existing ish file's old text",
       [&](RecordingPlatform& p) { p.remove_errors[".peltrak-*"] = denied; },
       "peltrak: [OLD.ish] was replaced, but I could not remove its old text in .peltrak-"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    lay_out_folder();
    RecordingPlatform p;
    c.prepare(p);
    EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kFailed) << c.what;
    EXPECT_NE(p.diagnostics_text.find(c.said), std::string::npos) << c.what << "\n"
                                                                  << p.diagnostics_text;
    EXPECT_TRUE(file_exists("MAIL.ORG")) << c.what;
    EXPECT_NE(read_file("OLD.ish"), kOldIsh) << c.what;
  }
}

// The text of an incomplete posting over a file from before the run takes the next free name,
// and gets the kept file's permissions; when it can not, that is said and fails the run.
TEST(Commit, AKeptFilesTextThatCouldNotTakeItsPermissionsIsSaid) {
  ScopedTempDir dir;
  write_file("MAIL.LOG", "prose\r\n<<< OLD.LZH [ 2 lines]\r\n!!x\r\ntail\r\n");
  write_file("OLD.ish", kOldIsh);
  RecordingPlatform p;
  p.permission_errors[".peltrak-*"] = OsError{ErrorKind::kOther, "Operation not permitted"};
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kFailed);
  EXPECT_NE(p.diagnostics_text.find("peltrak: [OLD.is2] was made, but the permissions of "
                                    "[OLD.ish] could not be given to it (Operation not "
                                    "permitted)\n"),
            std::string::npos)
      << p.diagnostics_text;
  EXPECT_EQ(read_file("OLD.ish"), kOldIsh);
  EXPECT_TRUE(read_file("OLD.is2").starts_with("<<< OLD.LZH"));
}

// A private file whose name the journal could not record is not made, and the run, which could
// not have undone it if killed, fails before its commit and leaves the folder as it was.
TEST(Commit, APrivateFileTheJournalCouldNotRecordIsNotMade) {
  ScopedTempDir dir;
  lay_out_folder();
  const std::map<std::string, std::string> before = folder();
  RecordingPlatform p;
  p.journal_append_errors[".peltrak-"] = OsError{ErrorKind::kNoSpace, "No space left on device"};
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kFailed);
  EXPECT_NE(p.diagnostics_text.find(kNothingChanged), std::string::npos) << p.diagnostics_text;
  EXPECT_NE(p.diagnostics_text.find("No space left on device"), std::string::npos)
      << p.diagnostics_text;
  EXPECT_EQ(folder(), before);
  for (const std::string& name : p.log)
    EXPECT_FALSE(name.starts_with("open_write exclusive .peltrak-")) << name;
}

// A private file made whose identity the journal could not record is removed with the run's
// files, and its text is not written in place instead: the run fails and changes nothing.
TEST(Commit, APrivateFileWhoseIdentityTheJournalCouldNotRecordIsRemoved) {
  ScopedTempDir dir;
  lay_out_folder();
  const std::map<std::string, std::string> before = folder();
  RecordingPlatform p;
  p.journal_identity_errors[".peltrak-"] = OsError{ErrorKind::kNoSpace, "No space left on device"};
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kFailed);
  EXPECT_NE(p.diagnostics_text.find(kNothingChanged), std::string::npos) << p.diagnostics_text;
  EXPECT_EQ(folder(), before) << p.diagnostics_text;
}

// An existing file that can not be examined is neither replaced nor written in place: its
// posting is refused with the reason, and the file stays as it was.
TEST(Commit, AnExistingFileThatCanNotBeExaminedIsLeftAsItWas) {
  ScopedTempDir dir;
  lay_out_folder();
  RecordingPlatform p;
  p.kinds["OLD.ish"] = FileKind::kUnknown;
  (void)peltrak::run({"peltrak", "MAIL.LOG"}, p);
  EXPECT_EQ(read_file("OLD.ish"), kOldIsh) << p.diagnostics_text;
  EXPECT_NE(p.diagnostics_text.find("it could not be examined"), std::string::npos)
      << p.diagnostics_text;
}

// A private name is drawn again while the one drawn is taken; any other refusal of the name
// writes the new text in place, and says why.
TEST(Commit, APrivateNameIsDrawnAgainOnlyWhileTheNameDrawnIsTaken) {
  const struct {
    const char* what;
    OsError refusal;
    bool in_place;
  } cases[] = {
      {"taken twice", OsError{ErrorKind::kExists, "File exists"}, false},
      {"refused", OsError{ErrorKind::kOther, "Permission denied"}, true},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    lay_out_folder();
    RecordingPlatform p;
    p.open_errors_first[".peltrak-*"] = {2, c.refusal};
    EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kOk) << c.what;
    EXPECT_EQ(p.diagnostics_text.find("[OLD.ish] is written in place") != std::string::npos,
              c.in_place)
        << c.what << ": " << p.diagnostics_text;
    EXPECT_EQ(read_file("OLD.ish"), "<<< OLD.LZH [ 1 lines]\r\n!!old\r\n--- end (1/1)\r\n")
        << c.what;
    std::size_t private_names = 0;  // only the other program's files are left
    for (const std::string& name : list_dir()) private_names += name.starts_with(".peltrak-");
    EXPECT_EQ(private_names, c.refusal.kind == ErrorKind::kExists ? 2u : 0u) << c.what;
  }
}

// The files under the private names found taken are another program's: a run abandoned
// afterwards removes its own files only.
TEST(Commit, AnAbandonedRunLeavesTheFilesUnderTheNamesItFoundTaken) {
  ScopedTempDir dir;
  lay_out_folder();
  RecordingPlatform p;
  p.open_errors_first[".peltrak-*"] = {2, OsError{ErrorKind::kExists, "File exists"}};
  p.read_fails_at["MAIL.LOG"] = kLog.find("more prose");
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kFailed);
  std::size_t others = 0;
  for (const auto& [name, text] : folder())
    if (name.starts_with(".peltrak-")) others += text == "another program's " + name ? 1 : 0;
  EXPECT_EQ(others, 2u) << p.diagnostics_text;
  EXPECT_EQ(read_file("OLD.ish"), kOldIsh);
}

// Each fault the commit can meet, one at a time: whatever it stopped, the log keeps its text and
// no private file of a new text is left in the folder.
struct CommitFault {
  const char* what;
  std::vector<std::string> args;
  std::string refused;  // the rename's source that the system refuses
  std::string log;      // the log, when not kLog
};

const CommitFault kCommitFaults[] = {
    {"the old ish file is not moved aside", {"peltrak", "MAIL.LOG"}, "OLD.ish", ""},
    {"the second name is not moved aside", {"peltrak", "MAIL.LOG", "KEEP.TXT"}, "KEEP.TXT", ""},
    {"the old ish file is not moved aside after the second name",
     {"peltrak", "MAIL.LOG", "KEEP.TXT"},
     "OLD.ish",
     ""},
    {"the log is not renamed to its backup", {"peltrak", "MAIL.LOG"}, "MAIL.LOG", ""},
    {"the remainder does not take the log's name", {"peltrak", "MAIL.LOG"}, "TMPFILE.TMP", ""},
    {"a kept file's text does not take its other name",
     {"peltrak", "MAIL.LOG"},
     ".peltrak-*",
     "prose\r\n<<< OLD.LZH [ 2 lines]\r\n!!x\r\ntail\r\n"},
};

TEST(Commit, NoFaultOfTheCommitLeavesAPrivateFile) {
  for (const CommitFault& c : kCommitFaults) {
    ScopedTempDir dir;
    lay_out_folder();
    if (!c.log.empty()) write_file("MAIL.LOG", c.log);
    const std::string log = read_file("MAIL.LOG");
    RecordingPlatform p;
    p.rename_errors[c.refused] = OsError{ErrorKind::kOther, "Permission denied"};
    EXPECT_EQ(peltrak::run(c.args, p), ExitStatus::kFailed) << c.what;
    std::vector<std::string> left = list_dir();
    for (const std::string& name : left) EXPECT_FALSE(name.starts_with(".peltrak-")) << c.what;
    EXPECT_EQ(std::count(left.begin(), left.end(), "TMPFILE.TMP"), 0) << c.what;
    EXPECT_EQ(read_file("MAIL.LOG"), log) << c.what;
    EXPECT_EQ(read_file("OLD.ish").find("!!x"), std::string::npos) << c.what;
  }
}

// The new texts are put in place on several threads: a failure at the last of many still
// leaves every one before it put in place and named in order, and the failed one as it was.
TEST(Commit, AFailureAtTheLastOfManyNewTextsNamesTheRestPutInPlaceInOrder) {
  ScopedTempDir dir;
  const std::vector<std::string> names = {"A", "B", "C", "D", "E", "F", "G", "H"};
  std::string log = "prose\r\n";
  for (const std::string& name : names) {
    log += "<<< " + name + ".LZH [ 1 lines]\r\n!!" + name + "\r\n--- end (1/1)\r\n";
    write_file(name + ".ish", "old " + name);
  }
  write_file("MAIL.LOG", log);
  write_file("KEEP.TXT", kKeep);
  RecordingPlatform p;
  p.rename_errors["H.ish"] = OsError{ErrorKind::kOther, "Permission denied"};
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "KEEP.TXT"}, p), ExitStatus::kFailed);
  std::string replaced = "peltrak: KEEP.TXT is replaced\n";
  for (std::size_t i = 0; i + 1 < names.size(); ++i)
    replaced += "peltrak: " + names[i] + ".ish is replaced\n";
  EXPECT_TRUE(p.diagnostics_text.ends_with(
      replaced +
      "peltrak: I could not put the new text of [H.ish] in place (Permission denied)\n"
      "peltrak: the commit stopped: put in place: KEEP.TXT, A.ish, B.ish, C.ish, D.ish, E.ish,"
      " F.ish, G.ish; not put in place: H.ish\n"))
      << p.diagnostics_text;
  for (std::size_t i = 0; i + 1 < names.size(); ++i)
    EXPECT_EQ(read_file(names[i] + ".ish"),
              "<<< " + names[i] + ".LZH [ 1 lines]\r\n!!" + names[i] + "\r\n--- end (1/1)\r\n");
  EXPECT_EQ(read_file("H.ish"), "old H");
  EXPECT_TRUE(read_file("KEEP.TXT").starts_with("prose\r\n"));
  for (const std::string& name : list_dir()) EXPECT_FALSE(name.starts_with(".peltrak-")) << name;
}

// A failure early among many: the texts under way on the other threads meanwhile may have
// been put in place or not, and the message names exactly those that were, in order.
TEST(Commit, AFailureAmongManyNewTextsNamesExactlyThosePutInPlace) {
  ScopedTempDir dir;
  const std::string names = "ABCDEFGH";
  std::string log = "prose\r\n";
  for (char name : names) {
    log += "<<< " + std::string(1, name) + ".LZH [ 1 lines]\r\n!!x\r\n--- end (1/1)\r\n";
    write_file(std::string(1, name) + ".ish", "old");
  }
  write_file("MAIL.LOG", log);
  write_file("KEEP.TXT", kKeep);
  RecordingPlatform p;
  p.rename_errors["B.ish"] = OsError{ErrorKind::kOther, "Permission denied"};
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "KEEP.TXT"}, p), ExitStatus::kFailed);
  EXPECT_NE(p.diagnostics_text.find(
                "peltrak: I could not put the new text of [B.ish] in place (Permission denied)\n"),
            std::string::npos)
      << p.diagnostics_text;
  // KEEP.TXT and A.ish were handed out before B.ish, and so were put in place.
  std::string put = "KEEP.TXT, A.ish", not_put = "B.ish";
  for (char name : names.substr(2)) {
    std::string file = std::string(1, name) + ".ish";
    bool replaced = read_file(file) != "old";
    EXPECT_EQ(replaced,
              p.diagnostics_text.find("peltrak: " + file + " is replaced\n") != std::string::npos)
        << file;
    (replaced ? put : not_put) += ", " + file;
  }
  EXPECT_TRUE(p.diagnostics_text.ends_with("peltrak: the commit stopped: put in place: " + put +
                                           "; not put in place: " + not_put + "\n"))
      << p.diagnostics_text;
  EXPECT_EQ(read_file("B.ish"), "old");
  for (const std::string& name : list_dir()) EXPECT_FALSE(name.starts_with(".peltrak-")) << name;
}

// A rerun: every ish file exists, and its new text goes to a private file, the first of the
// folder made by the pass, the others by the writers of the write pool.

// A one-volume posting of `name` (as "A" for A.LZH) with `lines` lines of `fill`.
std::string posting_of(const std::string& name, int lines, char fill) {
  std::string text = "<<< " + name + ".LZH [ " + std::to_string(lines) + " lines]\r\n";
  for (int i = 0; i < lines; ++i) text += "!!" + std::string(60, fill) + "\r\n";
  return text + "--- end (1/1)\r\n";
}

TEST(Commit, ARerunOverItsOwnOutputsMakesTheSameIshFiles) {
  // Many names, and SAME posted ten times: SAME.ish, SAME.is2 to SAME.is9, then SAME.is9
  // opened again, the second time after a long posting that is still being written.
  std::string log = "prose\r\n";
  for (char name = 'A'; name <= 'T'; ++name) log += posting_of(std::string(1, name), 2, name);
  for (int n = 0; n < 8; ++n) log += posting_of("SAME", 1, 'e');
  log += posting_of("SAME", 3000, 'a') + "between\r\n" + posting_of("SAME", 2, 'b') + "end\r\n";
  ScopedTempDir dir;
  write_file("MAIL.LOG", log);
  RecordingPlatform first;
  ASSERT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "OUT.TXT"}, first), ExitStatus::kOk)
      << first.diagnostics_text;
  const std::map<std::string, std::string> made = folder();
  ASSERT_EQ(made.at("SAME.is9"), posting_of("SAME", 2, 'b'));
  RecordingPlatform again;
  ASSERT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "OUT.TXT"}, again), ExitStatus::kOk)
      << again.diagnostics_text;
  // SAME.ish to SAME.is9 all exist, so no other name is left for an incomplete posting's text:
  // their postings' lines stay in the remainder too, and only there does the rerun differ.
  std::map<std::string, std::string> now = folder();
  EXPECT_EQ(now.at("OUT.TXT").find("!!" + std::string(60, 'T')), std::string::npos);
  EXPECT_NE(now.at("OUT.TXT").find("!!" + std::string(60, 'b')), std::string::npos);
  now.erase("OUT.TXT");
  std::map<std::string, std::string> made_but_remainder = made;
  made_but_remainder.erase("OUT.TXT");
  EXPECT_EQ(now, made_but_remainder);
  EXPECT_NE(again.diagnostics_text.find("peltrak: T.ish is replaced\n"), std::string::npos)
      << again.diagnostics_text;
  EXPECT_NE(again.diagnostics_text.find(
                "peltrak: SAME.is9 is replaced by the posting at line 3109; no name of SAME.is2 to "
                "SAME.is9 was free, so its lines stay in the remainder too\n"),
            std::string::npos)
      << again.diagnostics_text.substr(0, 2000);
  EXPECT_EQ(again.created_at_end, 0u);
}

TEST(Commit, ARerunInAFolderThatAllowsNoPrivateFileWritesEachInPlaceAndSaysSo) {
  ScopedTempDir dir;
  std::string log = "prose\r\n";
  for (char name = 'A'; name <= 'D'; ++name) {
    log += posting_of(std::string(1, name), 1, name);
    write_file(std::string(1, name) + ".ish", "old");
  }
  write_file("MAIL.LOG", log);
  RecordingPlatform p;
  p.open_errors[".peltrak-*"] = OsError{ErrorKind::kOther, "Permission denied"};
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "OUT.TXT"}, p), ExitStatus::kOk);
  for (char name = 'A'; name <= 'D'; ++name) {
    std::string file = std::string(1, name) + ".ish";
    EXPECT_NE(p.diagnostics_text.find("peltrak: [" + file +
                                      "] is written in place: no private"
                                      " file can be made beside it (Permission denied)\n"),
              std::string::npos)
        << p.diagnostics_text;
    EXPECT_EQ(read_file(file), posting_of(std::string(1, name), 1, name));
  }
}

TEST(Commit, APrivateFileThatAWriterCannotMakeAbandonsTheRun) {
  if (WritePool::default_writers() == 0) GTEST_SKIP() << "every private file is made by the pass";
  ScopedTempDir dir;
  std::string log = "prose\r\n";
  for (char name = 'A'; name <= 'D'; ++name) {
    log += posting_of(std::string(1, name), 1, name);
    write_file(std::string(1, name) + ".ish", std::string("old ") + name);
  }
  write_file("MAIL.LOG", log);
  write_file("KEEP.TXT", kKeep);
  const std::map<std::string, std::string> before = folder();
  RecordingPlatform p;
  // KEEP.TXT's private file, made first by the pass, is the only one made.
  p.open_errors_after[".peltrak-*"] = {1, OsError{ErrorKind::kOther, "No space left on device"}};
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "KEEP.TXT"}, p), ExitStatus::kFailed);
  EXPECT_NE(p.diagnostics_text.find(
                "peltrak: Warning: [A.ish] was not written completely (No space left on device)\n"),
            std::string::npos)
      << p.diagnostics_text;
  EXPECT_TRUE(p.diagnostics_text.ends_with("peltrak: " + kNothingChanged)) << p.diagnostics_text;
  EXPECT_EQ(p.diagnostics_text.find("is written in place"), std::string::npos);
  EXPECT_EQ(folder(), before);
}

TEST(Commit, AFileWithOtherLinksIsWrittenInPlaceAndSaysSo) {
  ScopedTempDir dir;
  lay_out_folder();
  fs::create_hard_link("KEEP.TXT", "OTHER.TXT");
  RecordingPlatform p;
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "KEEP.TXT"}, p), ExitStatus::kOk);
  EXPECT_NE(p.diagnostics_text.find("peltrak: [KEEP.TXT] is written in place: it has other links,"
                                    " which would keep the old text\n"),
            std::string::npos)
      << p.diagnostics_text;
  EXPECT_EQ(read_file("OTHER.TXT"), read_file("KEEP.TXT"));
  EXPECT_NE(read_file("KEEP.TXT"), kKeep);
  EXPECT_FALSE(p.diagnostics_text.find("KEEP.TXT is replaced") != std::string::npos);
}

TEST(Commit, AFolderThatAllowsNoPrivateFileGetsTheTextInPlaceAndSaysSo) {
  ScopedTempDir dir;
  lay_out_folder();
  RecordingPlatform p;
  p.open_errors[".peltrak-*"] = OsError{ErrorKind::kOther, "Permission denied"};
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "KEEP.TXT"}, p), ExitStatus::kOk);
  EXPECT_NE(p.diagnostics_text.find("peltrak: [KEEP.TXT] is written in place: no private file can"
                                    " be made beside it (Permission denied)\n"),
            std::string::npos)
      << p.diagnostics_text;
  EXPECT_TRUE(read_file("KEEP.TXT").starts_with("prose\r\n"));
  EXPECT_EQ(list_dir(), (std::vector<std::string>{"KEEP.TXT", "MAIL.LOG", "MULTI.i01", "MULTI.i02",
                                                  "OLD.ish", "TEST.ish"}));
}

TEST(Commit, ASymbolicLinkKeepsItsPlaceAndItsTargetTakesTheNewText) {
  PELTRAK_SKIP_UNLESS_POSIX();
  ScopedTempDir dir;
  lay_out_folder();
  fs::create_symlink("KEEP.TXT", "LINK.TXT");
  fs::permissions("KEEP.TXT",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  RecordingPlatform p;
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "LINK.TXT"}, p), ExitStatus::kOk)
      << p.diagnostics_text;
  EXPECT_TRUE(fs::is_symlink("LINK.TXT"));
  EXPECT_TRUE(read_file("KEEP.TXT").starts_with("prose\r\n"));
  EXPECT_EQ(fs::status("KEEP.TXT").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  for (const std::string& name : list_dir()) EXPECT_FALSE(name.starts_with(".peltrak-")) << name;
}

// Postings DUP.GZ and dup.gz name one file, as MS-DOS compares names: the second goes to a
// name of its own. A file from before the run in another case is the file that has the name,
// where the file system tells case apart too, and the message names it.
TEST(Commit, NamesInAnotherCaseAreTheFileThatHasTheName) {
  ScopedTempDir dir;
  write_file("MAIL.LOG",
             "<<< DUP.GZ [ 1 lines]\r\n!!one\r\n--- end (1/1)\r\n"
             "<<< dup.gz [ 1 lines]\r\n!!two\r\n--- end (1/1)\r\n");
  RecordingPlatform p;
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "OUT.TXT"}, p), ExitStatus::kOk);
  EXPECT_EQ(list_dir(), (std::vector<std::string>{"DUP.ish", "MAIL.LOG", "OUT.TXT", "dup.is2"}));
  EXPECT_EQ(read_file("DUP.ish"), "<<< DUP.GZ [ 1 lines]\r\n!!one\r\n--- end (1/1)\r\n");
  EXPECT_EQ(read_file("dup.is2"), "<<< dup.gz [ 1 lines]\r\n!!two\r\n--- end (1/1)\r\n");
  EXPECT_EQ(p.diagnostics_text, "");

  std::filesystem::remove("dup.is2");
  write_file("MAIL.LOG", "<<< dup.gz [ 1 lines]\r\n!!new\r\n--- end (1/1)\r\n");
  RecordingPlatform again;
  EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "NEW.TXT"}, again), ExitStatus::kOk);
  EXPECT_EQ(list_dir(), (std::vector<std::string>{"DUP.ish", "MAIL.LOG", "NEW.TXT", "OUT.TXT"}));
  EXPECT_EQ(read_file("DUP.ish"), "<<< dup.gz [ 1 lines]\r\n!!new\r\n--- end (1/1)\r\n");
  EXPECT_EQ(again.diagnostics_text,
            "peltrak: DUP.ish already exists and is replaced by the posting at line 1\n"
            "peltrak: DUP.ish is replaced\n");
}

}  // namespace
}  // namespace peltrak
