// The dry run: a real run's console report and its choices of names, with nothing on disk
// changed and no decoder started, and a list of what the run would have done.
#include "driver/dry_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/run.h"
#include "tests/support/recording_platform.h"
#include "tests/support/temp_dir.h"

namespace peltrak {
namespace {

using testing::list_dir;
using testing::read_file;
using testing::RecordingPlatform;
using testing::ScopedTempDir;
using testing::write_file;

// A single posting, a posting in two volumes posted twice (the second time its volume
// names must count the first time's as taken), and a posting whose file already exists.
const std::string kLog =
    "prose\r\n"
    "<<< TEST.LZH [ 1 lines]\r\n!!abc\r\n--- end (1/1)\r\n"
    "<<< BIG.LZH [ 1 lines]\r\n=== BIG.LZH volume one [  1 lines]\r\n!!one\r\n--- (1/2)\r\n"
    "<<< BIG.LZH [ 1 lines]\r\n=== BIG.LZH volume two [  1 lines]\r\n!!two\r\n--- (2/2)\r\n"
    "again\r\n"
    "<<< BIG.LZH [ 1 lines]\r\n=== BIG.LZH volume one [  1 lines]\r\n!!one\r\n--- (1/2)\r\n"
    "<<< OLD.LZH [ 1 lines]\r\n!!old\r\n--- end (1/1)\r\n"
    "end\r\n";

// Lays out the log and an earlier run's OLD.ish and ish.com in the current directory.
void lay_out_folder() {
  write_file("MAIL.LOG", kLog);
  write_file("OLD.ish", "from an earlier run");
  write_file("ish.com", "");
}

// The bytes of every file in the current directory, by name.
std::vector<std::pair<std::string, std::string>> folder_contents() {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : list_dir()) files.emplace_back(name, read_file(name));
  return files;
}

struct DryRunCase {
  std::vector<std::string> args;  // with "-n" where the dry run asks for it
  std::vector<std::string> real;  // the same run for real
};

const DryRunCase kDryRunCases[] = {
    {{"MAIL.LOG", "-n"}, {"MAIL.LOG"}},
    {{"MAIL.LOG", "OUT.TXT", "--dry-run"}, {"MAIL.LOG", "OUT.TXT"}},
    {{"MAIL.LOG", "/i", "-n"}, {"MAIL.LOG", "/i"}},
};

TEST(DryRun, ReportsAsARealRunDoesAndChangesNothing) {
  for (const DryRunCase& c : kDryRunCases) {
    std::string label = ::testing::PrintToString(c.args);
    ScopedTempDir dry_dir;
    lay_out_folder();
    auto before = folder_contents();
    RecordingPlatform dry;
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "peltrak");
    ExitStatus dry_status = run(args, dry);
    EXPECT_EQ(folder_contents(), before) << label;
    for (const std::string& entry : dry.log) {
      EXPECT_FALSE(entry.starts_with("open_write")) << label << ": " << entry;
      EXPECT_FALSE(entry.starts_with("rename")) << label << ": " << entry;
      EXPECT_FALSE(entry.starts_with("remove")) << label << ": " << entry;
      EXPECT_FALSE(entry.starts_with("run")) << label << ": " << entry;
    }

    ScopedTempDir real_dir;
    lay_out_folder();
    RecordingPlatform real;
    args = c.real;
    args.insert(args.begin(), "peltrak");
    ExitStatus real_status = run(args, real);
    EXPECT_EQ(dry.console_text, real.console_text) << label;
    EXPECT_EQ(dry_status, real_status) << label;
    // Every file the real run wrote or made is in the dry run's list, and no other.
    for (const std::string& name : list_dir()) {
      bool changed = std::find_if(before.begin(), before.end(), [&](const auto& file) {
                       return file.first == name && file.second == read_file(name);
                     }) == before.end();
      bool listed = dry.diagnostics_text.find(" " + name + " (") != std::string::npos ||
                    dry.diagnostics_text.find(" to " + name + "\n") != std::string::npos;
      EXPECT_EQ(changed || name == "OLD.ish", listed) << label << ": " << name << "\n"
                                                      << dry.diagnostics_text;
    }
    EXPECT_TRUE(dry.diagnostics_text.ends_with("peltrak: dry run: nothing was changed\n"))
        << dry.diagnostics_text;
  }
}

TEST(DryRun, ListsTheFilesWithTheirLinesAndTheBackup) {
  ScopedTempDir dir;
  lay_out_folder();
  RecordingPlatform p;
  p.env["COMSPEC"] = "/usr/local/bin/command";
  EXPECT_EQ(run({"peltrak", "MAIL.LOG", "/i", "-n"}, p), ExitStatus::kOk);
  EXPECT_EQ(p.diagnostics_text,
            "peltrak: OLD.ish already exists and is replaced by the posting at line 18\n"
            "peltrak: dry run: OLD.ish would be replaced\n"
            "peltrak: dry run: would write MAIL.LOG (7 lines)\n"
            "peltrak: dry run: would write TEST.ish (3 lines)\n"
            "peltrak: dry run: would write BIG.i01 (4 lines)\n"
            "peltrak: dry run: would write BIG.i02 (5 lines)\n"
            "peltrak: dry run: would write BIG.i03 (4 lines)\n"
            "peltrak: dry run: would write OLD.ish (3 lines)\n"
            "peltrak: dry run: would rename MAIL.LOG to MAIL.ORG\n"
            "peltrak: dry run: would run /usr/local/bin/command /c ish *.i*\n"
            "peltrak: dry run: nothing was changed\n");
}

// What keeps a run from writing, as a user without the permission or any user on a read-only
// file system meets it: the dry run foresees each refusal that the real run meets before it
// reads, and says and returns the same.
struct RefusalCase {
  const char* label;
  std::vector<std::string> args;                   // of the real run; the dry run adds "-n"
  std::map<std::string, OsError> unwritable;       // as RecordingPlatform takes it
  std::string refusal;                             // the line both runs say
};

const OsError kDenied{ErrorKind::kOther, "Permission denied"};
const OsError kReadOnlyMount{ErrorKind::kOther, "Read-only file system"};

const RefusalCase kRefusalCases[] = {
    {"a folder without write permission", {"MAIL.LOG"}, {{".", kDenied}},
     "peltrak: I could not create the work file TMPFILE.TMP (Permission denied); [MAIL.LOG] is "
     "unchanged\n"},
    {"a read-only file system", {"MAIL.LOG"}, {{".", kReadOnlyMount}},
     "peltrak: I could not create the work file TMPFILE.TMP (Read-only file system); [MAIL.LOG] "
     "is unchanged\n"},
    {"a new second name there", {"MAIL.LOG", "OUT.TXT"}, {{".", kDenied}},
     "peltrak: I could not open [OUT.TXT] for writing (Permission denied); nothing was read or "
     "changed\n"},
    {"a second name that may not be written", {"MAIL.LOG", "OLD.ish"}, {{"OLD.ish", kDenied}},
     "peltrak: I could not open [OLD.ish] for writing (Permission denied); nothing was read or "
     "changed\n"},
    {"a device that can not be opened (CON with no console)", {"MAIL.LOG", "CON"},
     {{"CON", kDenied}},
     "peltrak: I could not open [CON] for writing (Permission denied); nothing was read or "
     "changed\n"},
};

// Runs `args` (with the command name added) in a fresh folder laid out as lay_out_folder does.
void run_refused(const RefusalCase& c, std::vector<std::string> args, RecordingPlatform& p,
                 ExitStatus* status) {
  lay_out_folder();
  p.unwritable = c.unwritable;
  p.device_names.insert("CON");
  p.kinds["CON"] = FileKind::kOther;
  args.insert(args.begin(), "peltrak");
  *status = run(args, p);
}

TEST(DryRun, ForeseesEveryRefusalARealRunMeetsBeforeItReads) {
  for (const RefusalCase& c : kRefusalCases) {
    ScopedTempDir real_dir;
    RecordingPlatform real;
    ExitStatus real_status;
    run_refused(c, c.args, real, &real_status);
    EXPECT_EQ(real_status, ExitStatus::kFailed) << c.label;
    EXPECT_EQ(real.diagnostics_text, c.refusal) << c.label;

    ScopedTempDir dry_dir;
    RecordingPlatform dry;
    ExitStatus dry_status;
    std::vector<std::string> args = c.args;
    args.push_back("-n");
    run_refused(c, args, dry, &dry_status);
    EXPECT_EQ(dry_status, real_status) << c.label;
    EXPECT_EQ(dry.console_text, real.console_text) << c.label;
    EXPECT_EQ(dry.diagnostics_text, c.refusal + "peltrak: dry run: nothing was changed\n")
        << c.label;
  }
}

// The ish files are made in the current directory, whatever folder the second name is in: a
// run that could make none fails, and so does its dry run.
TEST(DryRun, FailsAsTheRealRunWhenNoIshFileCanBeMadeHere) {
  RefusalCase c{"no ish file here", {"MAIL.LOG", "sub/OUT.TXT"}, {{".", kDenied}}, ""};
  ScopedTempDir real_dir;
  std::filesystem::create_directory("sub");
  RecordingPlatform real;
  ExitStatus real_status;
  run_refused(c, c.args, real, &real_status);
  ScopedTempDir dry_dir;
  std::filesystem::create_directory("sub");
  RecordingPlatform dry;
  ExitStatus dry_status;
  run_refused(c, {"MAIL.LOG", "sub/OUT.TXT", "-n"}, dry, &dry_status);
  EXPECT_EQ(real_status, ExitStatus::kFailed);
  EXPECT_EQ(dry_status, real_status);
  EXPECT_NE(dry.diagnostics_text.find("[TEST.ish] can not be created (Permission denied)"),
            std::string::npos)
      << dry.diagnostics_text;
}

}  // namespace
}  // namespace peltrak
