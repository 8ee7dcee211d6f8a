// The real platform of this build, in a temporary directory: the same contract on
// every system (raw bytes, open modes, names compared without regard to case,
// renames that never replace, errors by kind, starting a program), and the few
// things that differ by system, each skipped where it does not apply.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "names/names.h"
#include "platform/platform.h"
#include "tests/support/system.h"
#include "tests/support/temp_dir.h"

namespace peltrak {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::write_file;

class NativePlatformTest : public ::testing::Test {
 protected:
  // Writes `bytes` to `name` through the platform in `mode`; returns the open error.
  OsError write_with(const std::string& name, OpenMode mode, const std::string& bytes) {
    Result<std::unique_ptr<ByteSink>> sink = platform_->open_write(name, mode);
    if (!sink.ok()) return sink.error();
    EXPECT_FALSE(sink.value()->write(bytes.data(), bytes.size()).failed());
    EXPECT_FALSE(sink.value()->close().failed());
    return {};
  }

  // Everything the platform reads from `name`.
  std::string read_with(const std::string& name) {
    Result<std::unique_ptr<ByteSource>> source = platform_->open_read(name);
    if (!source.ok()) return "<" + source.error().message + ">";
    std::string bytes;
    char buffer[7];
    for (;;) {
      Result<std::size_t> got = source.value()->read(buffer, sizeof buffer);
      EXPECT_TRUE(got.ok()) << got.error().message;
      if (!got.ok() || got.value() == 0) break;
      bytes.append(buffer, got.value());
    }
    return bytes;
  }

  testing::ScopedTempDir dir_;
  std::unique_ptr<Platform> platform_ = make_native_platform();
};

TEST_F(NativePlatformTest, MovesBytesUntranslated) {
  const std::string bytes("a\nb\r\nc\x1A\0\xFF", 9);
  ASSERT_FALSE(write_with("RAW.BIN", OpenMode::kTruncate, bytes).failed());
  EXPECT_EQ(read_file("RAW.BIN"), bytes);
  EXPECT_EQ(read_with("RAW.BIN"), bytes);
}

TEST_F(NativePlatformTest, OpensForWritingAsTheModeSays) {
  write_file("A.TXT", "old text");
  ASSERT_FALSE(write_with("A.TXT", OpenMode::kTruncate, "new").failed());
  EXPECT_EQ(read_file("A.TXT"), "new");
  ASSERT_FALSE(write_with("A.TXT", OpenMode::kAppend, "+more").failed());
  ASSERT_FALSE(write_with("B.TXT", OpenMode::kAppend, "fresh").failed());
  EXPECT_EQ(read_file("A.TXT"), "new+more");
  EXPECT_EQ(read_file("B.TXT"), "fresh");
  EXPECT_EQ(write_with("A.TXT", OpenMode::kExclusive, "x").kind, ErrorKind::kExists);
  EXPECT_EQ(read_file("A.TXT"), "new+more");
  EXPECT_FALSE(write_with("C.TXT", OpenMode::kExclusive, "c").failed());
}

// A file rewritten keeps none of its old bytes, however many it had, and a name that is
// free is created.
TEST_F(NativePlatformTest, ARewrittenFileHoldsOnlyTheBytesWrittenSinceItsOpen) {
  write_file("OWN.ISH", "the bytes of an earlier posting");
  ASSERT_FALSE(write_with("OWN.ISH", OpenMode::kRewrite, "shorter").failed());
  EXPECT_EQ(read_file("OWN.ISH"), "shorter");
  ASSERT_FALSE(write_with("OWN.ISH", OpenMode::kRewrite, "").failed());
  EXPECT_EQ(read_file("OWN.ISH"), "");
  ASSERT_FALSE(write_with("FREE.ISH", OpenMode::kRewrite, "new").failed());
  EXPECT_EQ(read_file("FREE.ISH"), "new");
}

TEST_F(NativePlatformTest, ReportsErrorsByKind) {
  testing::make_dir("SUB");
  Result<std::unique_ptr<ByteSource>> missing = platform_->open_read("NOSUCH.LOG");
  EXPECT_EQ(missing.value(), nullptr);
  EXPECT_EQ(missing.error().kind, ErrorKind::kNotFound);
  EXPECT_EQ(missing.error().message, "No such file or directory");
  EXPECT_EQ(platform_->open_read("SUB").error().kind, ErrorKind::kIsDirectory);
  EXPECT_EQ(platform_->open_write("SUB", OpenMode::kTruncate).error().kind,
            ErrorKind::kIsDirectory);
  EXPECT_EQ(platform_->open_write("SUB", OpenMode::kExclusive).error().kind, ErrorKind::kExists);
  EXPECT_EQ(platform_->open_write("NOSUCH/X.TXT", OpenMode::kTruncate).error().kind,
            ErrorKind::kNotFound);
  EXPECT_EQ(platform_->remove_file("NOSUCH.LOG").kind, ErrorKind::kNotFound);
}

TEST_F(NativePlatformTest, FindsNamesWithoutRegardToCase) {
  write_file("MAIL.LOG", "x");
  testing::make_dir("Sub");
  EXPECT_TRUE(platform_->exists("mail.log"));
  EXPECT_TRUE(platform_->exists("SUB"));
  EXPECT_FALSE(platform_->exists("MAIL.ORG"));
  std::optional<std::string> found = platform_->find_entry(".", "Mail.Log");
  ASSERT_TRUE(found);
  EXPECT_TRUE(platform_->is_regular_file(*found));
  EXPECT_FALSE(platform_->is_regular_file("Sub"));
  EXPECT_FALSE(platform_->find_entry(".", "MAIL.ORG"));
}

TEST_F(NativePlatformTest, SeesTheNamesItCreatesRenamesAndRemovesAtOnce) {
  testing::make_dir("sub/FOO.i01");
  EXPECT_TRUE(platform_->exists("sub/foo.I01"));
  EXPECT_FALSE(platform_->exists("new.i01"));  // the directory's names are known from here on
  ASSERT_FALSE(write_with("NEW.I01", OpenMode::kExclusive, "x").failed());
  EXPECT_TRUE(platform_->exists("new.i01"));
  ASSERT_FALSE(platform_->rename_noreplace("NEW.I01", "MOVED.I01").failed());
  EXPECT_FALSE(platform_->exists("new.i01"));
  EXPECT_TRUE(platform_->exists("moved.i01"));
  ASSERT_FALSE(platform_->remove_file("MOVED.I01").failed());
  EXPECT_FALSE(platform_->exists("moved.i01"));
}

// A name another program makes after this process found it missing may stay missing until
// this process renames or removes a file in that folder, changes the folder through another
// path, finds the name itself taken, or runs a program. Until then (on POSIX, where the
// folder's listing answers alone) a file this process makes under that name is refused as
// taken, and the other program's file is left as it was.
TEST_F(NativePlatformTest, SeesANameAnotherProgramMadeAfterAChangeAndNeverEmptiesIt) {
  for (const char* name : {"APPEND.TXT", "RENAME.TXT", "COPY.TXT", "REMOVE.TXT"})
    write_file(name, "x");
  testing::make_dir("sub");
  std::vector<std::string> shell = testing::shell_command(*platform_, "exit 0");
  ASSERT_FALSE(shell.empty());
  using Change = std::function<OsError(const std::string& late)>;
  struct Case {
    const char* what;
    bool seen_everywhere;  // false: seen where every miss is asked of the system, else refused
    Change change;
  };
  // In this order: the changes made in the folder itself first, before one made through
  // another path leaves its listing in doubt.
  const std::vector<Case> changes = {
      {"a file made", false,
       [&](auto&) { return write_with("MADE.TXT", OpenMode::kTruncate, "x"); }},
      {"a file appended to", false,
       [&](auto&) { return write_with("APPEND.TXT", OpenMode::kAppend, "y"); }},
      {"a file on disk made", false,
       [&](auto&) {
         Result<std::unique_ptr<ByteSink>> sink =
             platform_->open_disk_file("DISK.TXT", OpenMode::kTruncate);
         return sink.ok() ? sink.value()->close() : sink.error();
       }},
      {"a copy", false,
       [&](auto&) { return platform_->copy_to_new_file("COPY.TXT", "COPIED.TXT"); }},
      {"a file made through another path to the folder", true,
       [&](auto&) { return write_with("sub/../ALIAS.TXT", OpenMode::kTruncate, "x"); }},
      {"the name itself refused as taken", true,
       [&](const std::string& late) {
         EXPECT_EQ(write_with(late, OpenMode::kExclusive, "x").kind, ErrorKind::kExists);
         return OsError{};
       }},
      {"a rename", true,
       [&](auto&) { return platform_->rename_noreplace("RENAME.TXT", "MOVED.TXT"); }},
      {"a removal", true, [&](auto&) { return platform_->remove_file("REMOVE.TXT"); }},
      {"a program run", true,
       [&](auto&) {
         Result<int> status = platform_->run_program(shell[0], {shell.begin() + 1, shell.end()});
         return status.ok() ? OsError{} : status.error();
       }},
  };
  int count = 0;
  for (const Case& c : changes) {
    SCOPED_TRACE(c.what);
    std::string late = "LATE" + std::to_string(++count) + ".ISH";
    EXPECT_FALSE(platform_->exists(late));
    write_file(late, "made by another program");
    EXPECT_FALSE(platform_->exists(late));  // the miss is remembered
    EXPECT_FALSE(c.change(late).failed());
    bool seen = platform_->exists(late);
    EXPECT_EQ(seen, c.seen_everywhere || !testing::is_posix_system());
    if (!seen) {
      EXPECT_EQ(write_with(late, OpenMode::kTruncate, "ours").kind, ErrorKind::kExists);
      EXPECT_TRUE(platform_->exists(late));
    }
    EXPECT_EQ(read_file(late), "made by another program");
  }
}

// By the mode's write bits, whoever asks (root too), or by Windows' read-only attribute, which
// the standard library sets for a file without write bits there.
TEST_F(NativePlatformTest, TellsAReadOnlyFileByItsModeOrAttribute) {
  namespace fs = std::filesystem;
  write_file("RO.TXT", "kept");
  std::filesystem::create_directory("DIR");
  EXPECT_FALSE(platform_->is_read_only("RO.TXT"));
  EXPECT_FALSE(platform_->is_read_only("MISSING.TXT"));
  EXPECT_FALSE(platform_->is_read_only("DIR"));
  fs::permissions("RO.TXT",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_TRUE(platform_->is_read_only("RO.TXT"));
  fs::permissions("RO.TXT", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_FALSE(platform_->is_read_only("RO.TXT"));
}

TEST_F(NativePlatformTest, RenamesWithoutReplacing) {
  write_file("MAIL.LOG", "log");
  write_file("TMPFILE.TMP", "rest");
  EXPECT_EQ(platform_->rename_noreplace("TMPFILE.TMP", "MAIL.LOG").kind, ErrorKind::kExists);
  EXPECT_EQ(read_file("MAIL.LOG"), "log");
  EXPECT_EQ(read_file("TMPFILE.TMP"), "rest");
  EXPECT_FALSE(platform_->rename_noreplace("MAIL.LOG", "MAIL.ORG").failed());
  EXPECT_FALSE(platform_->rename_noreplace("TMPFILE.TMP", "MAIL.LOG").failed());
  EXPECT_EQ(read_file("MAIL.LOG"), "rest");
  EXPECT_EQ(read_file("MAIL.ORG"), "log");
  EXPECT_EQ(platform_->rename_noreplace("NOSUCH", "OTHER").kind, ErrorKind::kNotFound);
}

TEST_F(NativePlatformTest, CopiesOnlyToANewFile) {
  write_file("FROM.TXT", std::string("a\r\nb\x1A", 5));
  EXPECT_FALSE(platform_->copy_to_new_file("FROM.TXT", "TO.TXT").failed());
  EXPECT_EQ(read_file("TO.TXT"), read_file("FROM.TXT"));
  write_file("TAKEN.TXT", "keep");
  EXPECT_EQ(platform_->copy_to_new_file("FROM.TXT", "TAKEN.TXT").kind, ErrorKind::kExists);
  EXPECT_EQ(read_file("TAKEN.TXT"), "keep");
  EXPECT_FALSE(platform_->remove_file("TO.TXT").failed());
  EXPECT_FALSE(file_exists("TO.TXT"));
}

TEST_F(NativePlatformTest, TellsWhetherTwoNamesAreOneFile) {
  write_file("MAIL.LOG", "x");
  write_file("OTHER.LOG", "x");
  std::string full = platform_->join_path(platform_->current_directory(), "MAIL.LOG");
  EXPECT_TRUE(platform_->same_file("MAIL.LOG", full));
  EXPECT_TRUE(platform_->same_file("MAIL.LOG", "mail.log"));
  EXPECT_FALSE(platform_->same_file("MAIL.LOG", "OTHER.LOG"));
  EXPECT_TRUE(platform_->same_file("TMPFILE.TMP", "tmpfile.tmp"));  // neither exists
  EXPECT_FALSE(platform_->same_file("TMPFILE.TMP", "MAIL.LOG"));
}

TEST_F(NativePlatformTest, TellsNamesApartAgainOnceARenameGaveOneOfThemAnotherFile) {
  write_file("MAIL.LOG", "log");
  write_file("TMPFILE.TMP", "rest");
  EXPECT_FALSE(platform_->same_file("MAIL.LOG", "TMPFILE.TMP"));
  ASSERT_FALSE(platform_->rename_noreplace("MAIL.LOG", "MAIL.ORG").failed());
  ASSERT_FALSE(platform_->rename_noreplace("TMPFILE.TMP", "MAIL.LOG").failed());
  EXPECT_FALSE(platform_->same_file("MAIL.LOG", "MAIL.ORG"));  // the old log is MAIL.ORG now
  write_file("TMPFILE.TMP", "new");
  EXPECT_FALSE(platform_->same_file("TMPFILE.TMP", "MAIL.LOG"));
  ASSERT_FALSE(platform_->remove_file("MAIL.ORG").failed());
  ASSERT_FALSE(platform_->rename_noreplace("MAIL.LOG", "MAIL.ORG").failed());
  EXPECT_FALSE(platform_->same_file("MAIL.ORG", "TMPFILE.TMP"));
}

TEST_F(NativePlatformTest, KnowsTheCurrentDirectory) {
  std::string cwd = platform_->current_directory();
  EXPECT_TRUE(equal_folded(cwd, dir_.path())) << cwd << " vs " << dir_.path();
  write_file("HERE.TXT", "x");
  EXPECT_TRUE(platform_->is_regular_file(platform_->join_path(cwd, "HERE.TXT")));
}

TEST_F(NativePlatformTest, RunsAProgramAndReturnsItsStatus) {
  std::vector<std::string> shell = testing::shell_command(*platform_, "exit 3");
  ASSERT_FALSE(shell.empty());
  std::vector<std::string> args(shell.begin() + 1, shell.end());
  Result<int> status = platform_->run_program(shell[0], args);
  EXPECT_TRUE(status.ok()) << status.error().message;
  EXPECT_EQ(status.value(), 3);
  EXPECT_TRUE(platform_->run_program("no-such-program-here", {}).error().failed());
}

// Only a name that is not there is missing: a name that can not be examined (a loop of
// symbolic links) is no free name to make a file under, and its reason is told.
TEST_F(NativePlatformTest, TellsAMissingNameFromOneThatCanNotBeExamined) {
  PELTRAK_SKIP_UNLESS_POSIX();
  std::error_code made;
  std::filesystem::create_symlink("LOOP.B", "LOOP.A", made);
  std::filesystem::create_symlink("LOOP.A", "LOOP.B", made);
  if (made) GTEST_SKIP() << "no symbolic links here: " << made.message();
  EXPECT_EQ(platform_->kind_of("NONE.TXT"), FileKind::kMissing);
  EXPECT_EQ(platform_->kind_of("NONE/NONE.TXT"), FileKind::kMissing);
  EXPECT_EQ(platform_->kind_of("LOOP.A"), FileKind::kUnknown);
  EXPECT_TRUE(platform_->stamp_of("LOOP.A").error().failed());
}

TEST_F(NativePlatformTest, RunsOnlyProgramFilesOnWindows) {
  PELTRAK_SKIP_UNLESS_WINDOWS();
  write_file("TOOL.BAT", "@exit 0\r\n");
  write_file("ISH", "x");
  write_file("ISH.Com", "x");
  EXPECT_TRUE(platform_->is_executable_file("TOOL.BAT"));
  EXPECT_TRUE(platform_->is_executable_file("ISH.Com"));
  EXPECT_FALSE(platform_->is_executable_file("ISH"));
  EXPECT_EQ(platform_->path_list_separator(), ';');
}

TEST_F(NativePlatformTest, FindsCommandComAsTheDefaultInterpreterOnWindows) {
  PELTRAK_SKIP_UNLESS_WINDOWS();
  EXPECT_EQ(platform_->default_interpreter("ish *.i*"), std::vector<std::string>{});
  write_file("COMMAND.COM", "x");
  std::vector<std::string> expected{
      platform_->join_path(platform_->current_directory(), "command.com"), "/c", "ish *.i*"};
  EXPECT_EQ(platform_->default_interpreter("ish *.i*"), expected);
}

// Names from the log under a locale: `LC_ALL` set for the time of one test, and the native
// platform made under it.
class NativeLogNamesTest : public ::testing::Test {
 protected:
  ~NativeLogNamesTest() override {
    static std::string restore;
    restore = "LC_ALL=" + saved_;
    ::putenv(restore.data());
    std::setlocale(LC_CTYPE, "C");  // as every program starts
  }
  // The native platform under the locale `name`; null when this system lacks that locale.
  std::unique_ptr<Platform> platform_under(const std::string& name) {
    static std::string setting;
    setting = "LC_ALL=" + name;
    ::putenv(setting.data());
    if (!std::setlocale(LC_CTYPE, "")) return nullptr;
    return make_native_platform();
  }

 private:
  std::string saved_ = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
};

struct LogNameCase {
  const char* what;
  std::string shift_jis;
  std::optional<std::string> utf8;  // nothing: the name stays as its bytes
};

TEST_F(NativeLogNamesTest, ConvertsShiftJisNamesUnderAUtf8Locale) {
  PELTRAK_SKIP_UNLESS_POSIX();
  std::unique_ptr<Platform> platform = platform_under("C.UTF-8");
  if (!platform) GTEST_SKIP() << "no C.UTF-8 locale here";
  const LogNameCase cases[] = {
      {"a second byte 0x5C", "\x95\x5C.ish", "表.ish"},
      {"three characters", "\x83\x5C\x83\x74\x83\x67.i01", "ソフト.i01"},
      {"a lone 0x5C is the backslash", "a\x5C\x95\x5C.ish", "a\\表.ish"},
      {"half-width katakana", "\xB1\xB2.ish", "ｱｲ.ish"},
      {"plain ASCII needs no conversion", "FOO~.ish", std::nullopt},
      {"a byte that is no Shift-JIS", "\x95\x5C\x80.ish", std::nullopt},
      {"a lead byte without its second byte", "A\x95.ish", std::nullopt},
  };
  for (const LogNameCase& c : cases)
    EXPECT_EQ(platform->utf8_name_from_log(c.shift_jis), c.utf8) << c.what;
}

TEST_F(NativeLogNamesTest, KeepsTheBytesUnderAnyOtherLocale) {
  std::unique_ptr<Platform> platform = platform_under("C");
  ASSERT_TRUE(platform);
  EXPECT_EQ(platform->utf8_name_from_log("\x95\x5C.ish"), std::nullopt);
}

// Ish files must be files on disk: a name that opens as a device is closed again and
// refused, though open_write (for a second file name the user typed) still takes it.
TEST_F(NativePlatformTest, OpensOnlyAFileOnDiskWhenAskedToOnWindows) {
  PELTRAK_SKIP_UNLESS_WINDOWS();
  EXPECT_NE(platform_->open_write("NUL", OpenMode::kTruncate).value(), nullptr);
  for (OpenMode mode : {OpenMode::kTruncate, OpenMode::kAppend}) {
    for (const char* name : {"NUL", "nul.ish", "NUL. .ish"}) {
      Result<std::unique_ptr<ByteSink>> device = platform_->open_disk_file(name, mode);
      EXPECT_EQ(device.value(), nullptr) << name;
      EXPECT_EQ(device.error().message, "it names a device") << name;
    }
  }
  Result<std::unique_ptr<ByteSink>> sink =
      platform_->open_disk_file("GAME.ish", OpenMode::kTruncate);
  ASSERT_NE(sink.value(), nullptr);
  EXPECT_FALSE(sink.value()->write("x", 1).failed());
  EXPECT_FALSE(sink.value()->close().failed());
  EXPECT_EQ(testing::list_dir(), std::vector<std::string>{"GAME.ish"});
}

// A name Windows cannot hold is called invalid, not missing.
TEST_F(NativePlatformTest, CallsANameWindowsCannotHoldInvalid) {
  PELTRAK_SKIP_UNLESS_WINDOWS();
  for (const char* name : {"A*B.ish", "A|B.ish", "A\tB.ish", "A?B.ish", "A<B>.ish"}) {
    EXPECT_EQ(platform_->open_write(name, OpenMode::kTruncate).error().message, "Invalid file name")
        << name;
    EXPECT_EQ(platform_->open_read(name).error().message, "Invalid file name") << name;
  }
}

// The system judges a name without a file being made: one it can not hold is invalid, one it
// could make or already has is not. Elsewhere names are judged only when a file is made.
TEST_F(NativePlatformTest, JudgesANameWithoutMakingAFileOnWindows) {
  PELTRAK_SKIP_UNLESS_WINDOWS();
  write_file("HERE.TXT", "x");
  for (const char* name : {"A?B.ish", "A<B>.ish", "a\"b.TXT", "A|B*.ish"})
    EXPECT_EQ(platform_->check_name(name).kind, ErrorKind::kInvalidName) << name;
  for (const char* name : {"GOOD.ish", "HERE.TXT", "here.txt", "NUL"})
    EXPECT_FALSE(platform_->check_name(name).failed()) << name;
  EXPECT_EQ(testing::list_dir(), std::vector<std::string>{"HERE.TXT"});
  EXPECT_EQ(platform_->forbidden_name_characters(), "<>\"|?*");
}

// The name a file is known by is the one its folder holds, whatever case was typed.
TEST_F(NativePlatformTest, ResolvesANameToTheOneItsFolderHoldsOnWindows) {
  PELTRAK_SKIP_UNLESS_WINDOWS();
  write_file("SAMPLE.LOG", "x");
  testing::make_dir("Mail");
  write_file("Mail\\Inbox.Log", "x");
  EXPECT_EQ(platform_->resolved_path("sample.log"), "SAMPLE.LOG");
  EXPECT_EQ(platform_->resolved_path("sample.log. "), "SAMPLE.LOG");
  EXPECT_EQ(platform_->resolved_path("mail\\INBOX.LOG"), "mail\\Inbox.Log");
  EXPECT_EQ(platform_->resolved_path("missing.log"), "missing.log");
  EXPECT_EQ(platform_->resolved_path("SAM*.LOG"), "SAM*.LOG");
}

// cmd.exe from the system folder is there to run the decoder when command.com is not.
TEST_F(NativePlatformTest, FallsBackToCmdExeOnWindows) {
  PELTRAK_SKIP_UNLESS_WINDOWS();
  std::vector<std::string> cmd = platform_->fallback_interpreter("ish *.i*");
  ASSERT_EQ(cmd.size(), 3u);
  EXPECT_TRUE(platform_->is_regular_file(cmd[0])) << cmd[0];
  EXPECT_TRUE(equal_folded(cmd[0].substr(platform_->name_offset(cmd[0])), "cmd.exe")) << cmd[0];
  EXPECT_EQ(cmd[1], "/c");
  EXPECT_EQ(cmd[2], "ish *.i*");
}

// Every operation works on a path longer than the classic limit of 260 characters.
TEST_F(NativePlatformTest, HandlesPathsLongerThanTheClassicLimitOnWindows) {
  PELTRAK_SKIP_UNLESS_WINDOWS();
  std::string folder =
      std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\" + std::string(100, 'c');
  std::filesystem::create_directories(folder);
  std::string log = platform_->join_path(folder, "MAIL.LOG");
  std::string backup = platform_->join_path(folder, "MAIL.ORG");
  ASSERT_FALSE(write_with(log, OpenMode::kExclusive, "log").failed());
  EXPECT_TRUE(platform_->exists(log));
  EXPECT_TRUE(platform_->is_regular_file(log));
  EXPECT_TRUE(platform_->exists(platform_->join_path(folder, "mail.log")));
  EXPECT_EQ(read_with(log), "log");
  ASSERT_FALSE(write_with(log, OpenMode::kAppend, "+").failed());
  EXPECT_TRUE(platform_->same_file(log, platform_->join_path(platform_->current_directory(), log)));
  EXPECT_FALSE(platform_->rename_noreplace(log, backup).failed());
  EXPECT_FALSE(platform_->copy_to_new_file(backup, log).failed());
  EXPECT_EQ(platform_->rename_noreplace(log, backup).kind, ErrorKind::kExists);
  EXPECT_EQ(read_with(log), "log+");
  EXPECT_FALSE(platform_->remove_file(backup).failed());
  EXPECT_FALSE(platform_->exists(backup));
}

}  // namespace
}  // namespace peltrak
