// Files from before the run that a run must not destroy. A read-only file (no write bit in its
// mode, which holds for root too; the read-only attribute on Windows) is never replaced nor
// rewritten: the log is refused unread when it would be replaced, a second name is refused, and
// an ish file's posting goes to the next free name of the ".is2" to ".is9" rule. An ish file
// that is not read-only is replaced only by a complete posting: an incomplete one's text takes
// the next free name instead, or, with none free, its lines stay in the remainder too. The dry
// run says what the real run does.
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

namespace fs = std::filesystem;
using testing::folder;
using testing::list_dir;
using testing::read_file;
using testing::RecordingPlatform;
using testing::ScopedTempDir;
using testing::write_file;

constexpr fs::perms kWriteBits =
    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

// Takes every write bit of the file away (on Windows: sets its read-only attribute), and gives
// the owner's back when it goes, so that the folder can be removed on every system.
class ReadOnly {
 public:
  explicit ReadOnly(std::string name) : name_(std::move(name)) {
    fs::permissions(name_, kWriteBits, fs::perm_options::remove);
  }
  ~ReadOnly() {
    std::error_code ignored;
    fs::permissions(name_, fs::perms::owner_write, fs::perm_options::add, ignored);
  }

 private:
  std::string name_;
};

// True when the file's owner may write it, as its mode (or attribute) says.
bool owner_may_write(const std::string& name) {
  return (fs::status(name).permissions() & fs::perms::owner_write) != fs::perms::none;
}

// True when a private file of a new text is left in the folder.
bool private_file_left() {
  for (const std::string& name : list_dir())
    if (name.starts_with(".peltrak-")) return true;
  return false;
}

const std::string kOld = "an earlier run's GAME.ish";
const std::string kPosting = "<<< GAME.LZH [ 2 lines]\r\n!!one\r\n!!two\r\n";

// How a posting of GAME, its header at line 2, ends, and what becomes of GAME.ish from before
// the run.
struct Ending {
  const char* what;
  std::string log;
  std::vector<std::string> also_there;  // files besides GAME.ish from before the run
  std::string kept_as;                  // where the posting's text goes; empty: into GAME.ish
  std::string told;                     // what standard error says of it
};

const Ending kEndings[] = {
    {"a posting that runs to the end of the log",
     "prose\r\n" + kPosting + "tail\r\n",
     {},
     "GAME.is2",
     "peltrak: GAME.ish is kept: the posting at line 2 is incomplete, so it is GAME.is2\n"},
    {"a posting cut off by the next header",
     "prose\r\n" + kPosting + "<<< NEXT.LZH [ 1 lines]\r\n!!x\r\n--- end (1/1)\r\n",
     {},
     "GAME.is2",
     "peltrak: GAME.ish is kept: the posting at line 2 is incomplete, so it is GAME.is2\n"},
    {"an incomplete posting beside a GAME.is2 from before the run",
     "prose\r\n" + kPosting + "tail\r\n",
     {"GAME.is2"},
     "GAME.is3",
     "peltrak: GAME.ish is kept: the posting at line 2 is incomplete, so it is GAME.is3\n"},
    {"a complete posting",
     "prose\r\n" + kPosting + "--- end (1/1)\r\ntail\r\n",
     {},
     "",
     "peltrak: GAME.ish is replaced\n"},
    {"a complete posting as the log's last line",
     "prose\r\n" + kPosting + "--- end (1/1)\r\n",
     {},
     "",
     "peltrak: GAME.ish is replaced\n"},
};

TEST(ProtectedFiles, OnlyACompletePostingReplacesAnIshFileFromBeforeTheRun) {
  for (const Ending& c : kEndings) {
    for (bool dry_run : {false, true}) {
      ScopedTempDir dir;
      write_file("MAIL.LOG", c.log);
      write_file("GAME.ish", kOld);
      for (const std::string& name : c.also_there) write_file(name, "old " + name);
      const std::map<std::string, std::string> before = folder();
      RecordingPlatform p;
      std::vector<std::string> args = {"peltrak", "MAIL.LOG", "OUT.TXT"};
      if (dry_run) args.insert(args.begin() + 1, "-n");
      ASSERT_EQ(peltrak::run(args, p), ExitStatus::kOk) << c.what << p.diagnostics_text;
      if (!dry_run || !c.kept_as.empty()) {
        EXPECT_NE(p.diagnostics_text.find(c.told), std::string::npos)
            << c.what << ", dry " << dry_run << ": " << p.diagnostics_text;
      }
      // The console names the file the header gives, wherever its text goes.
      EXPECT_NE(p.console_text.find(" Filename is [GAME.ish      ] ."), std::string::npos);
      if (dry_run) {
        EXPECT_EQ(folder(), before) << c.what;
        std::string planned = c.kept_as.empty() ? "peltrak: dry run: GAME.ish would be replaced\n"
                                                : "peltrak: dry run: would write " + c.kept_as;
        EXPECT_NE(p.diagnostics_text.find(planned), std::string::npos)
            << c.what << ": " << p.diagnostics_text;
        if (!c.kept_as.empty()) {
          EXPECT_EQ(p.diagnostics_text.find("GAME.ish would be replaced"), std::string::npos);
        }
        continue;
      }
      const std::string& text_in = c.kept_as.empty() ? "GAME.ish" : c.kept_as;
      EXPECT_TRUE(read_file(text_in).starts_with(kPosting)) << c.what;
      if (!c.kept_as.empty()) {
        EXPECT_EQ(read_file("GAME.ish"), kOld) << c.what;
        EXPECT_EQ(p.diagnostics_text.find("GAME.ish is replaced\n"), std::string::npos) << c.what;
      }
      for (const std::string& name : c.also_there) EXPECT_EQ(read_file(name), "old " + name);
      EXPECT_FALSE(private_file_left()) << c.what;
    }
  }
}

// A posting in the encoder's form is complete at its mark (n/n), or at the line after its mark
// (n-1/n); cut off anywhere else, it keeps the file from before the run.
TEST(ProtectedFiles, AnEncodersPostingIsCompleteByItsMarks) {
  const std::string data = "!!" + std::string(76, 'd') + "\r\n";
  const std::string title =
      "<<< GAME.LZH for UNIX ( use shift_jis ish ) [ 6 lines ] UNIX Ver2.01a5 >>>\r\n";
  const std::string whole = title + data + data + data + data + "--- GAME.LZH (6/6) ---\r\n";
  const std::string one_over = title + data + data + data + data + "--- GAME.LZH (5/6) ---\r\n";
  const std::string cut = title + data + data + data + data;
  const struct {
    const char* what;
    std::string posting;
    bool replaced;
  } cases[] = {
      {"its mark (n/n)", whole, true},
      {"its mark (n-1/n), then prose", one_over, true},
      {"cut off by prose", cut, false},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    write_file("MAIL.LOG", "prose\r\n" + c.posting + "NO CARRIER\r\n");
    write_file("GAME.ish", kOld);
    RecordingPlatform p;
    ASSERT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "OUT.TXT"}, p), ExitStatus::kOk) << c.what;
    EXPECT_EQ(read_file("GAME.ish"), c.replaced ? c.posting : kOld) << c.what;
    EXPECT_EQ(fs::exists("GAME.is2"), !c.replaced) << c.what;
    if (!c.replaced) {
      EXPECT_EQ(read_file("GAME.is2"), c.posting) << c.what;
    }
  }
}

// The name a kept file's text takes counts as written: a later posting of the name passes it.
TEST(ProtectedFiles, ALaterPostingOfTheNamePassesTheNameAKeptFilesTextTakes) {
  ScopedTempDir dir;
  write_file("MAIL.LOG", "prose\r\n" + kPosting + "<<< GAME.LZH [ 1 lines]\r\n!!new\r\ntail\r\n");
  write_file("GAME.ish", kOld);
  RecordingPlatform p;
  ASSERT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "OUT.TXT"}, p), ExitStatus::kOk)
      << p.diagnostics_text;
  EXPECT_EQ(read_file("GAME.ish"), kOld);
  EXPECT_EQ(read_file("GAME.is2"), kPosting);
  EXPECT_EQ(read_file("GAME.is3"), "<<< GAME.LZH [ 1 lines]\r\n!!new\r\n");
  EXPECT_EQ(list_dir(),
            (std::vector<std::string>{"GAME.is2", "GAME.is3", "GAME.ish", "MAIL.LOG", "OUT.TXT"}));
}

// Lays out GAME.ish from before the run and GAME.is2 to GAME.is9: no name of GAME is free.
void lay_out_every_name_taken() {
  write_file("GAME.ish", kOld);
  for (char n = '2'; n <= '9'; ++n) write_file(std::string("GAME.is") + n, "old");
}

// With GAME.ish to GAME.is9 all there, a tenth posting of the name opens GAME.is9 again. The
// ninth, incomplete, had kept the file; the tenth, complete, replaces it after all. When its
// private file can not be emptied again, the tenth's lines stay in the remainder and the
// ninth's decision holds: the file from before the run is kept.
TEST(ProtectedFiles, ANameOpenedAgainTakesTheFateOfItsLastPosting) {
  const std::string complete = "<<< GAME.LZH [ 1 lines]\r\n!!new\r\n--- end (1/1)\r\n";
  std::string log = "prose\r\n";
  for (int n = 0; n < 8; ++n) log += complete;
  log += kPosting + complete + "tail\r\n";  // the ninth is cut off by the tenth's header
  for (bool emptying_refused : {false, true}) {
    ScopedTempDir dir;
    write_file("MAIL.LOG", log);
    lay_out_every_name_taken();
    RecordingPlatform p;
    if (emptying_refused)
      p.truncate_errors[".peltrak-*"] = OsError{ErrorKind::kOther, "Permission denied"};
    ExitStatus status = peltrak::run({"peltrak", "MAIL.LOG", "OUT.TXT"}, p);
    EXPECT_FALSE(private_file_left());
    if (!emptying_refused) {
      EXPECT_EQ(status, ExitStatus::kOk) << p.diagnostics_text;
      EXPECT_EQ(read_file("GAME.is9"), complete) << p.diagnostics_text;
      continue;
    }
    EXPECT_EQ(status, ExitStatus::kFailed) << p.diagnostics_text;
    EXPECT_EQ(read_file("GAME.is9"), "old") << p.diagnostics_text;
    EXPECT_EQ(read_file("OUT.TXT"), log + "\x1a");
    EXPECT_NE(p.diagnostics_text.find("peltrak: Warning: [GAME.is9] can not be created "
                                      "(Permission denied); its lines stay in the remainder\n"),
              std::string::npos)
        << p.diagnostics_text;
  }
}

// With GAME.is2 to GAME.is9 all there, an incomplete posting's text has nowhere to go: its
// lines go to the remainder as well as they come, so that none is lost either way.
TEST(ProtectedFiles, WithNoFreeNameTheLinesOfAGuardedPostingStayInTheRemainderToo) {
  for (bool complete : {false, true}) {
    ScopedTempDir dir;
    const std::string log =
        "prose\r\n" + kPosting + (complete ? "--- end (1/1)\r\n" : "") + "tail\r\n";
    write_file("MAIL.LOG", log);
    lay_out_every_name_taken();
    RecordingPlatform p;
    ASSERT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "OUT.TXT"}, p), ExitStatus::kOk)
        << p.diagnostics_text;
    // Every line of the log is in the remainder, in its order.
    EXPECT_EQ(read_file("OUT.TXT"), log + "\x1a");
    if (complete) {
      EXPECT_TRUE(read_file("GAME.ish").starts_with(kPosting));
      EXPECT_NE(p.diagnostics_text.find(
                    "peltrak: GAME.ish is replaced by the posting at line 2; no name of GAME.is2 "
                    "to GAME.is9 was free, so its lines stay in the remainder too\n"),
                std::string::npos)
          << p.diagnostics_text;
    } else {
      EXPECT_EQ(read_file("GAME.ish"), kOld);
      EXPECT_NE(p.diagnostics_text.find(
                    "peltrak: GAME.ish is kept: the posting at line 2 is incomplete, and GAME.is2 "
                    "to GAME.is9 are all taken; its lines stay in the remainder\n"),
                std::string::npos)
          << p.diagnostics_text;
      EXPECT_EQ(p.diagnostics_text.find("GAME.ish is replaced\n"), std::string::npos);
    }
    for (char n = '2'; n <= '9'; ++n) EXPECT_EQ(read_file(std::string("GAME.is") + n), "old");
    EXPECT_FALSE(private_file_left());
  }
}

const std::string kLog = "prose\r\n<<< GAME.LZH [ 1 lines]\r\n!!one\r\n--- end (1/1)\r\ntail\r\n";

// Judged by the mode, so the same as root, who could write the file anyway; on Windows by the
// read-only attribute.
TEST(ProtectedFiles, AReadOnlyLogIsRefusedBeforeItIsReadWhenItWouldBeReplaced) {
  for (bool dry_run : {false, true}) {
    ScopedTempDir dir;
    write_file("MAIL.LOG", kLog);
    ReadOnly protect("MAIL.LOG");
    const std::map<std::string, std::string> before = folder();
    RecordingPlatform p;
    std::vector<std::string> args = {"peltrak", "MAIL.LOG"};
    if (dry_run) args.push_back("-n");
    EXPECT_EQ(peltrak::run(args, p), ExitStatus::kFailed);
    EXPECT_TRUE(p.diagnostics_text.starts_with(
        "peltrak: [MAIL.LOG] is read-only; give a second file name, or make it writable\n"))
        << p.diagnostics_text;
    for (const std::string& step : p.log) EXPECT_FALSE(step.starts_with("open_read")) << step;
    EXPECT_EQ(folder(), before);
  }
}

// A read-only log read with a second name: the files made from it are writable by their owner,
// so that the next run may replace them.
TEST(ProtectedFiles, TheOutputsOfAReadOnlyLogKeepTheOwnersWriteBit) {
  ScopedTempDir dir;
  write_file("MAIL.LOG", kLog);
  ReadOnly protect("MAIL.LOG");
  RecordingPlatform p;
  ASSERT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "OUT.TXT"}, p), ExitStatus::kOk)
      << p.diagnostics_text;
  EXPECT_TRUE(owner_may_write("GAME.ish"));
  EXPECT_TRUE(owner_may_write("OUT.TXT"));
  EXPECT_EQ(read_file("MAIL.LOG"), kLog);
}

TEST(ProtectedFiles, AReadOnlySecondNameIsRefusedBeforeTheLogIsRead) {
  for (bool dry_run : {false, true}) {
    ScopedTempDir dir;
    write_file("MAIL.LOG", kLog);
    write_file("KEEP.TXT", "the user's");
    ReadOnly protect("KEEP.TXT");
    const std::map<std::string, std::string> before = folder();
    RecordingPlatform p;
    std::vector<std::string> args = {"peltrak", "MAIL.LOG", "KEEP.TXT"};
    if (dry_run) args.insert(args.begin() + 1, "-n");
    EXPECT_EQ(peltrak::run(args, p), ExitStatus::kFailed);
    EXPECT_TRUE(p.diagnostics_text.starts_with(
        "peltrak: I could not open [KEEP.TXT] for writing (it is read-only); nothing was read or"
        " changed\n"))
        << p.diagnostics_text;
    EXPECT_EQ(folder(), before);
  }
}

TEST(ProtectedFiles, AReadOnlyIshFileIsKeptAndItsPostingGoesToTheNextFreeName) {
  for (bool dry_run : {false, true}) {
    ScopedTempDir dir;
    write_file("MAIL.LOG", kLog);
    write_file("GAME.ish", kOld);
    ReadOnly protect("GAME.ish");
    RecordingPlatform p;
    std::vector<std::string> args = {"peltrak", "MAIL.LOG", "OUT.TXT"};
    if (dry_run) args.insert(args.begin() + 1, "-n");
    ASSERT_EQ(peltrak::run(args, p), ExitStatus::kOk) << p.diagnostics_text;
    EXPECT_TRUE(p.diagnostics_text.starts_with(
        "peltrak: GAME.ish is read-only and kept; the posting at line 2 goes to GAME.is2\n"))
        << p.diagnostics_text;
    EXPECT_EQ(read_file("GAME.ish"), kOld);
    if (dry_run) {
      EXPECT_NE(p.diagnostics_text.find("dry run: would write GAME.is2 (3 lines)\n"),
                std::string::npos)
          << p.diagnostics_text;
      continue;
    }
    EXPECT_EQ(read_file("GAME.is2"), "<<< GAME.LZH [ 1 lines]\r\n!!one\r\n--- end (1/1)\r\n");
    EXPECT_EQ(p.diagnostics_text.find("is replaced"), std::string::npos) << p.diagnostics_text;
  }
}

// The same through the platform's answer alone, as Windows gives it for the read-only attribute
// of a file whose mode this system would call writable; and with no free name left.
TEST(ProtectedFiles, AReadOnlyIshFileWithNoFreeNameKeepsItsPostingInTheRemainder) {
  ScopedTempDir dir;
  write_file("MAIL.LOG", kLog);
  lay_out_every_name_taken();
  const std::map<std::string, std::string> before = folder();
  RecordingPlatform p;
  p.read_only.insert("GAME.ish");
  ASSERT_EQ(peltrak::run({"peltrak", "MAIL.LOG", "OUT.TXT"}, p), ExitStatus::kOk)
      << p.diagnostics_text;
  EXPECT_EQ(p.diagnostics_text,
            "peltrak: GAME.ish is read-only and kept; GAME.is2 to GAME.is9 are all taken, so the "
            "posting at line 2 stays in the remainder\n");
  std::map<std::string, std::string> now = folder();
  EXPECT_EQ(now["OUT.TXT"], kLog + "\x1a");
  now.erase("OUT.TXT");
  EXPECT_EQ(now, before);
}

}  // namespace
}  // namespace peltrak
