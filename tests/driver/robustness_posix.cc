// Faults around the run that only a POSIX system shows: file permissions that hold for
// everyone but root, a process started with its standard streams closed, and a console
// pipe that nobody reads any more. Built into the tests of the Linux build only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/run.h"
#include "tests/support/recording_platform.h"
#include "tests/support/run_fixture.h"
#include "tests/support/temp_dir.h"

namespace peltrak {
namespace {

namespace fs = std::filesystem;
using testing::file_exists;
using testing::list_dir;
using testing::read_file;
using testing::RecordingPlatform;
using testing::ScopedTempDir;
using testing::write_file;

const std::string& kLog = testing::kLogWithPosting;

// A run through the recording platform in a fresh current directory.
using PosixRobustness = testing::RunFixture;

// True when permissions do not stop this process.
bool running_as_root() {
  return ::geteuid() == 0;
}

// ---------------------------------------------------------------- permissions

TEST_F(PosixRobustness, ATargetWithoutReadPermissionIsRefusedByTheSystem) {
  if (running_as_root()) GTEST_SKIP() << "root reads any file; the injected case covers this";
  write_file("MAIL.LOG", kLog);
  fs::permissions("MAIL.LOG", fs::perms::none);
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kFailed);
  EXPECT_TRUE(says(" Sorry! I can not find [MAIL.LOG] \n"));
  EXPECT_TRUE(warned("peltrak: [MAIL.LOG]: Permission denied\n"));
  EXPECT_EQ(list_dir(), std::vector<std::string>{"MAIL.LOG"});
}

TEST_F(PosixRobustness, ASecondNameWithoutWritePermissionIsRefusedByTheSystem) {
  if (running_as_root()) GTEST_SKIP() << "root writes any file; the injected case covers this";
  write_file("MAIL.LOG", kLog);
  write_file("OUT.TXT", "the user's file");
  fs::permissions("OUT.TXT", fs::perms::owner_read);
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT"}), ExitStatus::kFailed);
  EXPECT_TRUE(
      warned("peltrak: I could not open [OUT.TXT] for writing (Permission denied);"
             " nothing was read or changed\n"));
  EXPECT_EQ(read_file("OUT.TXT"), "the user's file");
  EXPECT_EQ(list_dir(), (std::vector<std::string>{"MAIL.LOG", "OUT.TXT"}));
}

// The dry run asks the system what the real run would meet, for the work file, a new second
// name and an existing one alike; the injected cases of dry_run_test.cc cover root.
TEST_F(PosixRobustness, TheDryRunInAFolderWithoutWritePermissionIsRefusedAsTheRealRun) {
  if (running_as_root()) GTEST_SKIP() << "root writes in any folder; the injected case covers this";
  write_file("MAIL.LOG", kLog);
  write_file("OUT.TXT", "the user's file");
  fs::permissions("OUT.TXT", fs::perms::owner_read);
  fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
  struct {
    std::vector<std::string> args;
    std::string refusal;
  } cases[] = {
      {{"MAIL.LOG"}, "I could not create the work file TMPFILE.TMP (Permission denied)"},
      {{"MAIL.LOG", "NEW.TXT"}, "I could not open [NEW.TXT] for writing (Permission denied)"},
      {{"MAIL.LOG", "OUT.TXT"}, "I could not open [OUT.TXT] for writing (Permission denied)"},
  };
  for (const auto& c : cases) {
    for (bool dry : {false, true}) {
      RecordingPlatform p;
      std::vector<std::string> args = c.args;
      if (dry) args.push_back("-n");
      args.insert(args.begin(), "peltrak");
      EXPECT_EQ(peltrak::run(args, p), ExitStatus::kFailed) << c.refusal << dry;
      EXPECT_NE(p.diagnostics_text.find(c.refusal), std::string::npos) << p.diagnostics_text;
    }
  }
  fs::permissions(".", fs::perms::owner_all);
  EXPECT_EQ(list_dir(), (std::vector<std::string>{"MAIL.LOG", "OUT.TXT"}));
}

// The permission bits of `name`.
unsigned mode_of(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

// Sets the process's umask while it lives.
struct ScopedUmask {
  explicit ScopedUmask(mode_t mask) : old(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old); }
  mode_t old;
};

struct PermissionCase {
  unsigned target;  // the log's mode
  mode_t umask;
  unsigned outputs;  // what the new log, the ish files and a new second name get
};

const PermissionCase kPermissionCases[] = {
    {0600, 022, 0600},  // private mail stays private
    {0640, 022, 0640},  // group-readable stays so, no more
    {0666, 022, 0644},  // the umask still applies to new files
    {0644, 077, 0600},
};

TEST_F(PosixRobustness, TheOutputsAreNoMoreOpenThanTheLog) {
  for (const PermissionCase& c : kPermissionCases) {
    ScopedTempDir fresh;
    ScopedUmask mask(c.umask);
    write_file("MAIL.LOG", kLog);
    ::chmod("MAIL.LOG", c.target);
    RecordingPlatform p;
    ASSERT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kOk);
    // The replaced log keeps the old one's bits exactly, whatever the umask.
    EXPECT_EQ(mode_of("MAIL.LOG"), c.target) << std::oct << c.target;
    EXPECT_EQ(mode_of("MAIL.ORG"), c.target) << std::oct << c.target;
    EXPECT_EQ(mode_of("TEST.ish"), c.outputs) << std::oct << c.target;
    ASSERT_EQ(peltrak::run({"peltrak", "MAIL.ORG", "OUT.TXT"}, p), ExitStatus::kOk);
    EXPECT_EQ(mode_of("OUT.TXT"), c.outputs) << std::oct << c.target;
  }
}

TEST_F(PosixRobustness, TheWorkFileIsPrivateWhileItIsWritten) {
  write_file("MAIL.LOG", kLog);
  std::unique_ptr<Platform> native = make_native_platform();
  Result<std::unique_ptr<ByteSink>> work = native->open_write("TMPFILE.TMP", OpenMode::kExclusive);
  ASSERT_TRUE(work.ok()) << work.error().message;
  EXPECT_EQ(mode_of("TMPFILE.TMP"), 0600u);
}

// ---------------------------------------------------------------- a named pipe as the log

// Runs peltrak with `args` in a child process whose standard error goes to the file
// "stderr.txt"; ends it after 20 seconds, should it hang.
pid_t start_child(std::vector<std::string> args) {
  pid_t child = ::fork();
  if (child != 0) return child;
  int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(err, 2);
  ::alarm(20);
  std::unique_ptr<Platform> native = make_native_platform();
  args.insert(args.begin(), "peltrak");
  ::_exit(static_cast<int>(peltrak::run(args, *native)));
}

// Waits for the child and returns its exit status, or -1 when it did not exit by itself.
int exit_status_of(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(PosixRobustness, ANamedPipeIsRefusedBeforeItIsOpenedWhenItWouldBeReplaced) {
  ASSERT_EQ(::mkfifo("FIFO", 0600), 0);
  // Opening a pipe that no one writes would hang: the refusal comes first.
  EXPECT_EQ(exit_status_of(start_child({"FIFO"})), 2);
  EXPECT_NE(read_file("stderr.txt").find("[FIFO] is not a regular file"), std::string::npos);
  EXPECT_EQ(list_dir(), (std::vector<std::string>{"FIFO", "stderr.txt"}));
}

struct Interruption {
  int signal;
  const char* name;
  std::vector<std::string> args;
  const char* remainder;  // the file that takes the remainder while the pass runs
};

// A pipe as the log, the remainder in the work file (the option second keeps the log), or
// in the private file beside an existing second name.
const Interruption kInterruptions[] = {{SIGINT, "SIGINT", {"FIFO", "/i", "OUT.TXT"}, "TMPFILE.TMP"},
                                       {SIGTERM, "SIGTERM", {"FIFO", "KEEP.TXT"}, nullptr},
                                       {SIGHUP, "SIGHUP", {"FIFO", "/i", "OUT.TXT"}, "TMPFILE.TMP"},
                                       {SIGQUIT, "SIGQUIT", {"FIFO", "KEEP.TXT"}, nullptr}};

TEST_F(PosixRobustness, AnInterruptedRunRemovesItsUnfinishedFilesAndEndsWithTheSignalsStatus) {
  for (const Interruption& c : kInterruptions) {
    ScopedTempDir fresh;
    ASSERT_EQ(::mkfifo("FIFO", 0600), 0);
    write_file("KEEP.ish", "the user's file");
    write_file("KEEP.TXT", "the user's other file");
    pid_t child = start_child(c.args);
    int feed = ::open("FIFO", O_WRONLY);
    ASSERT_GE(feed, 0);
    // The posting is closed once the line after its closing line is read: TEST.ish is then
    // handed to the writers, which make it once a batch's worth of output has gathered.
    // The prose after it gathers that, and the pass then waits for more of the log.
    const std::string start =
        "prose\r\n<<< TEST.LZH [ 1 lines]\r\n!!abc\r\n--- end (1/1)\r\nmore\r\n";
    ASSERT_EQ(::write(feed, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    std::string prose;
    while (prose.size() < 8192) prose += std::string(62, 'p') + "\r\n";
    for (int i = 0; i < 20000 && !file_exists("TEST.ish"); ++i) {
      ASSERT_EQ(::write(feed, prose.data(), prose.size()), static_cast<ssize_t>(prose.size()));
      ::usleep(1000);
    }
    ASSERT_TRUE(file_exists("TEST.ish")) << c.name;
    if (c.remainder) {
      ASSERT_TRUE(file_exists(c.remainder)) << c.name;
    } else {
      EXPECT_EQ(list_dir().size(), 7u) << c.name;  // the private file beside KEEP.TXT too
    }
    EXPECT_TRUE(file_exists(".peltrak-journal")) << c.name;
    ::kill(child, c.signal);
    EXPECT_EQ(exit_status_of(child), 128 + c.signal) << c.name;
    ::close(feed);
    EXPECT_EQ(list_dir(), (std::vector<std::string>{"FIFO", "KEEP.TXT", "KEEP.ish", "stderr.txt"}))
        << c.name;
    EXPECT_EQ(read_file("KEEP.ish"), "the user's file");
    EXPECT_EQ(read_file("KEEP.TXT"), "the user's other file");
    // The handler only raised a flag; the run removed its files at its next step.
    EXPECT_TRUE(read_file("stderr.txt")
                    .ends_with(std::string("peltrak: interrupted by ") + c.name +
                               "; nothing was changed: the files this run made are removed, every"
                               " other file is as it was, and the run can be repeated\n"))
        << read_file("stderr.txt");
  }
}

// ---------------------------------------------------------------- the standard streams

// Runs `body` in a child process, as the command would start, and returns its wait status.
int in_child_process(const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = -1;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return status;
}

// A log with enough postings for the console to flush during the pass, and its remainder.
std::pair<std::string, std::string> many_postings() {
  std::string log, remainder;
  for (int i = 0; i < 300; ++i) {
    std::string header = "<<< F" + std::to_string(1000 + i) + ".LZH [ 1 lines]\r\n";
    log += header + "!!abc\r\n--- end (1/1)\r\nprose\r\n";
    remainder += header + "prose\r\n";
  }
  return {log, remainder + "\x1A"};
}

TEST_F(PosixRobustness, ClosedStandardStreamsNeverCarryConsoleTextIntoAFile) {
  auto [log, remainder] = many_postings();
  write_file("MANY.LOG", log);
  int status = in_child_process([] {
    // Started with standard input and output closed, the remainder would get descriptor 1.
    ::close(0);
    ::close(1);
    std::unique_ptr<Platform> native = make_native_platform();
    return static_cast<int>(peltrak::run({"peltrak", "MANY.LOG", "OUT.TXT"}, *native));
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(read_file("OUT.TXT") == remainder);
  EXPECT_EQ(read_file("MANY.LOG"), log);
}

TEST_F(PosixRobustness, AConsolePipeClosedEarlyLetsTheRunFinish) {
  auto [log, remainder] = many_postings();
  write_file("MANY.LOG", log);
  int status = in_child_process([] {
    // As in "peltrak MANY.LOG | head -1": nobody reads the console any more.
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return 99;
    ::close(pipe_ends[0]);
    ::dup2(pipe_ends[1], 1);
    std::unique_ptr<Platform> native = make_native_platform();
    return static_cast<int>(peltrak::run({"peltrak", "MANY.LOG"}, *native));
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file("MANY.ORG"), log);
  EXPECT_TRUE(read_file("MANY.LOG") == remainder);
  EXPECT_FALSE(file_exists("TMPFILE.TMP"));
}

TEST_F(PosixRobustness, TheDecoderStartsWithBrokenPipesHandledAsUsual) {
  int status = in_child_process([] {
    std::unique_ptr<Platform> native = make_native_platform();
    Result<int> ran =
        native->run_program("/bin/sh", {"-c", "grep SigIgn /proc/self/status > sigign"});
    return ran.ok() ? ran.value() : -1;
  });
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::string line = read_file("sigign");  // "SigIgn:\t<hex mask>"
  ASSERT_TRUE(line.starts_with("SigIgn:")) << line;
  unsigned long long ignored =
      std::stoull(line.substr(line.find_first_not_of("SigIgn:\t ")), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << line;
}

}  // namespace
}  // namespace peltrak
