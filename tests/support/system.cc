// The kind of system the tests run on; see system.h.
#include "tests/support/system.h"

namespace peltrak::testing {

bool is_posix_system() {
  static const bool posix = make_native_platform()->path_list_separator() == ':';
  return posix;
}

std::vector<std::string> shell_command(Platform& platform, const std::string& command) {
  if (!is_posix_system())
    if (std::optional<std::string> comspec = platform.get_env("COMSPEC"))
      return {*comspec, "/c", command};
  return platform.default_interpreter(command);
}

}  // namespace peltrak::testing
