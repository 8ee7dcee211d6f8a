// Faults around the run that only a POSIX system shows: file permissions that hold for
// everyone but root, a process started with its standard streams closed, and a console
// pipe that nobody reads any more. Built into the tests of the Linux build only.
#include <gtest/gtest.h>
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
const std::string& kRemainder = testing::kRemainderOfPosting;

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
  EXPECT_TRUE(says(" Sorry! I can not find [MAIL.LOG] \n (Permission denied)\n"));
  EXPECT_EQ(list_dir(), std::vector<std::string>{"MAIL.LOG"});
}

TEST_F(PosixRobustness, ASecondNameWithoutWritePermissionIsRefusedByTheSystem) {
  if (running_as_root()) GTEST_SKIP() << "root writes any file; the injected case covers this";
  write_file("MAIL.LOG", kLog);
  write_file("OUT.TXT", "the user's file");
  fs::permissions("OUT.TXT", fs::perms::owner_read);
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT"}), ExitStatus::kFailed);
  EXPECT_TRUE(says(" I could not open [OUT.TXT] for writing (Permission denied).\n"));
  EXPECT_EQ(read_file("OUT.TXT"), "the user's file");
  EXPECT_EQ(read_file("TMPFILE.TMP"), kRemainder);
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
    OsError error;
    return native->run_program("/bin/sh", {"-c", "grep SigIgn /proc/self/status > sigign"}, &error);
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
