// A whole run through the recording platform, in a fresh current directory, and a
// small log with one posting and one with three that several tests share.
#ifndef PELTRAK_TESTS_SUPPORT_RUN_FIXTURE_H_
#define PELTRAK_TESTS_SUPPORT_RUN_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/run.h"
#include "tests/support/recording_platform.h"
#include "tests/support/temp_dir.h"

namespace peltrak::testing {

/// A log with prose around one posting that ends at its closing mark.
inline const std::string kLogWithPosting =
    "prose\r\n<<< TEST.LZH [ 1 lines]\r\n!!abc\r\n--- end (1/1)\r\nmore prose\r\n";
/// What the pass makes of kLogWithPosting: the remainder and TEST.ish.
inline const std::string kRemainderOfPosting =
    "prose\r\n<<< TEST.LZH [ 1 lines]\r\nmore prose\r\n\x1A";
inline const std::string kIshOfPosting = "<<< TEST.LZH [ 1 lines]\r\n!!abc\r\n--- end (1/1)\r\n";

/// A log with a single-volume posting, a posting in two volumes and a posting of OLD, whose
/// ish file the commit tests lay out as one from before the run.
inline const std::string kLogOfThreePostings =
    "prose\r\n<<< TEST.LZH [ 1 lines]\r\n!!abc\r\n--- end (1/1)\r\n"
    "<<< MULTI.LZH for ish file [ 2 lines] >>>\r\n=== MULTI.LZH part 1 [  1 lines]\r\n!!v1\r\n"
    "---  end (1/2)\r\nbetween\r\n<<< MULTI.LZH for ish file [ 2 lines] >>>\r\n"
    "=== MULTI.LZH part 2 [  1 lines]\r\n!!v2\r\n---  end (2/2)\r\n"
    "<<< OLD.LZH [ 1 lines]\r\n!!old\r\n--- end (1/1)\r\nmore prose\r\n";

/// Runs Peltrak in a temporary directory through a recording platform.
struct RunFixture : ::testing::Test {
  /// Runs with `args` (the command name is added).
  ExitStatus run(std::vector<std::string> args) {
    args.insert(args.begin(), "peltrak");
    return peltrak::run(args, platform);
  }
  /// True when the console shows `text`.
  bool says(const std::string& text) const {
    return platform.console_text.find(text) != std::string::npos;
  }
  /// True when standard error shows `text`.
  bool warned(const std::string& text) const {
    return platform.diagnostics_text.find(text) != std::string::npos;
  }
  /// True when the platform's log holds `line`.
  bool logged(const std::string& line) const {
    return std::find(platform.log.begin(), platform.log.end(), line) != platform.log.end();
  }

  ScopedTempDir dir;
  RecordingPlatform platform;
};

}  // namespace peltrak::testing

#endif  // PELTRAK_TESTS_SUPPORT_RUN_FIXTURE_H_
