// What kind of system the tests run on, asked of the native platform at run time,
// so that a test of POSIX-only behaviour skips itself in the Windows build.
#ifndef PELTRAK_TESTS_SUPPORT_SYSTEM_H_
#define PELTRAK_TESTS_SUPPORT_SYSTEM_H_

#include <string>
#include <vector>

#include "platform/platform.h"

namespace peltrak::testing {

/// True when this build runs on a POSIX system (it separates PATH entries with ':').
bool is_posix_system();

/// The interpreter's program and arguments that run `command`: COMSPEC with "/c" on
/// Windows, the platform's default interpreter elsewhere.
std::vector<std::string> shell_command(Platform& platform, const std::string& command);

}  // namespace peltrak::testing

/// Skips the current test unless it runs on a POSIX system.
#define PELTRAK_SKIP_UNLESS_POSIX() \
  if (!::peltrak::testing::is_posix_system()) GTEST_SKIP() << "POSIX only"

/// Skips the current test unless it runs on Windows.
#define PELTRAK_SKIP_UNLESS_WINDOWS() \
  if (::peltrak::testing::is_posix_system()) GTEST_SKIP() << "Windows only"

#endif  // PELTRAK_TESTS_SUPPORT_SYSTEM_H_
