// libFuzzer target: the extraction pass over arbitrary bytes, in memory, with a pool of
// writers and inline, with the checks of conservation.h after each input. The sanitizers
// the target is built with catch reads outside a line; a failed check aborts with its report.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/fuzz/conservation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string violation = peltrak::testing::check_pass(input);
  if (!violation.empty()) {
    std::fprintf(stderr, "pass check failed: %s\n", violation.c_str());
    std::abort();
  }
  return 0;
}
