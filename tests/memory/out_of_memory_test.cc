// A run that runs out of memory at any allocation completes, or leaves every file as it was:
// the real run on the real platform, in a fresh folder each time, its Nth allocation failing
// for N = 1, 2, ... until a run completes without meeting the failure. Before the commit the
// run is abandoned ("nothing was changed", status 2); inside it the commit's own report
// names what was put in place, and every file is whole, its old text or its new one. A
// failure the run gets round (a thread it does not get) leaves it as a whole run does.
// A program of its own: its operator new (failing_new.cc) must not disturb the other tests.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/forwarding_platform.h"
#include "tests/memory/failing_new.h"
#include "tests/support/run_fixture.h"
#include "tests/support/temp_dir.h"

namespace peltrak {
namespace {

using testing::folder;
using testing::list_dir;
using testing::read_file;
using testing::ScopedTempDir;
using testing::write_file;

// A single-volume posting, a posting in two volumes and one whose ish file exists.
const std::string& kLog = testing::kLogOfThreePostings;

// The most allocations a run is taken to make; a run that reaches more fails the test.
constexpr long kMostAllocations = 100000;

// Room made beforehand for what a run says, so that saying it asks for no memory.
constexpr std::size_t kSaidRoom = 1 << 20;

// Appends what is written to a string with room made beforehand.
class StringConsole : public ConsoleSink {
 public:
  std::string text;
  StringConsole() { text.reserve(kSaidRoom); }
  OsError write(const char* data, std::size_t size) override {
    text.append(data, size);
    return {};
  }
  OsError write_localized(std::string_view shift_jis, std::string_view) override {
    return write(shift_jis.data(), shift_jis.size());
  }
  OsError close() override { return {}; }
};

// The native platform, its console and standard error kept in strings.
class CapturingPlatform : public ForwardingPlatform {
 public:
  CapturingPlatform() : ForwardingPlatform(make_native_platform()) {}
  ConsoleSink& console() override { return console_; }
  ByteSink& diagnostics() override { return diagnostics_; }
  const std::string& said() const { return diagnostics_.text; }

 private:
  StringConsole console_;
  StringConsole diagnostics_;
};

// The log and the second name: names too long to be held without memory of their own, so
// that each step on them (a rename, a permission kept) may run out.
const std::string kLogName = "MAIL-FROM-THE-BBS.LOG";
const std::string kSecondName = "KEEP-THIS-TEXT-FILE.TXT";

// Lays out the log, the second-name file and OLD.ish.
void lay_out_folder() {
  write_file(kLogName, kLog);
  write_file(kSecondName, "the user's text under the second name");
  write_file("OLD.ish", "an earlier run's OLD.ish");
}

// True when `said` holds `text`.
bool says(const std::string& said, const std::string& text) {
  return said.find(text) != std::string::npos;
}

// True when every file of `now` is whole, as it was `before` or as a whole run leaves it
// `after`, and no file that was there before is gone.
bool every_file_old_or_new(const std::map<std::string, std::string>& now,
                           const std::map<std::string, std::string>& before,
                           const std::map<std::string, std::string>& after) {
  for (const auto& [name, bytes] : now) {
    auto old_text = before.find(name);
    auto new_text = after.find(name);
    if ((old_text == before.end() || old_text->second != bytes) &&
        (new_text == after.end() || new_text->second != bytes))
      return false;
  }
  for (const auto& [name, bytes] : before)
    if (now.count(name) == 0) return false;
  return true;
}

// `files` without the old texts that `said` names as left under a private name.
std::map<std::string, std::string> without_named_old_texts(std::map<std::string, std::string> files,
                                                           const std::string& said) {
  const std::string kLeftIn = "could not remove its old text in ";
  for (std::size_t at = said.find(kLeftIn); at != std::string::npos;
       at = said.find(kLeftIn, at + 1)) {
    std::size_t name = at + kLeftIn.size();
    files.erase(said.substr(name, said.find(' ', name) - name));
  }
  return files;
}

// What the run with `args` left, and said, when its `n`th allocation failed.
struct Ending {
  ExitStatus status;
  std::map<std::string, std::string> files;
  std::string said;
  bool failure_met;
};

Ending run_failing_at(const std::vector<std::string>& args, long n) {
  ScopedTempDir fresh;
  lay_out_folder();
  CapturingPlatform platform;
  std::vector<std::string> arguments = args;
  testing::fail_allocation(n);
  ExitStatus status = run(std::move(arguments), platform);
  testing::stop_failing();
  return {status, folder(), platform.said(), testing::allocation_failed()};
}

TEST(OutOfMemory, ARunThatRunsOutOfMemoryAnywhereCompletesOrLeavesEveryFileAsItWas) {
  int abandoned = 0, stopped = 0;  // runs abandoned before the commit, and stopped in it
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"peltrak", kLogName}, {"peltrak", kLogName, kSecondName}}) {
    std::map<std::string, std::string> before, after;
    {
      ScopedTempDir whole;
      lay_out_folder();
      before = folder();
      CapturingPlatform platform;
      ASSERT_EQ(run(args, platform), ExitStatus::kOk) << platform.said();
      after = folder();
    }
    ASSERT_NE(before, after);
    long n = 1;
    for (; n <= kMostAllocations; ++n) {
      Ending end = run_failing_at(args, n);
      const std::string label =
          std::to_string(args.size()) + " args, allocation " + std::to_string(n) + ":\n" + end.said;
      if (!end.failure_met) {
        EXPECT_EQ(end.status, ExitStatus::kOk) << label;
        EXPECT_EQ(end.files, after) << label;
        break;
      }
      if (end.status == ExitStatus::kOk) {
        EXPECT_EQ(end.files, after) << label;
        continue;
      }
      ASSERT_EQ(end.status, ExitStatus::kFailed) << label;
      EXPECT_TRUE(says(end.said, "out of memory")) << label;
      if (says(end.said, "peltrak: the commit stopped: ")) {
        ++stopped;
        EXPECT_TRUE(every_file_old_or_new(end.files, before, after))
            << label << ::testing::PrintToString(end.files);
      } else if (says(end.said, "] was replaced, but ")) {
        // A complete commit, which could not tidy or keep all: the old text it could not
        // remove stays under the private name the message gives.
        ++stopped;
        EXPECT_EQ(without_named_old_texts(end.files, end.said), after) << label;
      } else if (says(end.said, "peltrak: out of memory after the commit began; ")) {
        ++stopped;
        EXPECT_EQ(end.files, after) << label;
      } else {
        ++abandoned;
        EXPECT_EQ(end.files, before) << label;
        EXPECT_TRUE(says(end.said,
                         "nothing was changed: the files this run made are removed, every other"
                         " file is as it was, and the run can be repeated\n"))
            << label;
      }
    }
    EXPECT_LE(n, kMostAllocations) << "no run got through";
  }
  EXPECT_GT(abandoned, 0);
  EXPECT_GT(stopped, 0);
}

}  // namespace
}  // namespace peltrak
