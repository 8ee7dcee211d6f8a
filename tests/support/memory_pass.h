// One pass of the extractor held in memory, for tests of the pass as a whole: the
// target is a string, the remainder, the console and standard error are strings, and
// the ish files live in a map whose names compare without regard to ASCII case.
#ifndef PELTRAK_TESTS_SUPPORT_MEMORY_PASS_H_
#define PELTRAK_TESTS_SUPPORT_MEMORY_PASS_H_

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "extractor/extract_blocks.h"

namespace peltrak::testing {

/// Ish files held in memory.
struct MemoryFiles {
  std::map<std::string, std::string> files;  // name to bytes written
  std::set<std::string> taken;               // other names that exist (files or directories)
  std::set<std::string> protected_names;     // names that must not be written
};

/// The pass over `input` held in memory: the remainder, the ish files and the console text;
/// with `diagnostics`, the warnings on standard error too.
PassResult extract_blocks_in_memory(std::string_view input, RunState& run, MemoryFiles& files,
                                    std::string* remainder, std::string* console,
                                    std::string* diagnostics = nullptr);

/// Runs the pass over `input`, starting from the names in `start`, and keeps what it made.
struct MemoryPass {
  explicit MemoryPass(std::string_view input, MemoryFiles start = {}) : files(std::move(start)) {
    result = extract_blocks_in_memory(input, run, files, &remainder, &console, &diagnostics);
  }
  RunState run;
  MemoryFiles files;
  std::string remainder;
  std::string console;
  std::string diagnostics;  // standard error
  PassResult result;
};

/// `text` as text-mode output writes it: each LF as CR LF.
inline std::string dos(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace peltrak::testing

#endif  // PELTRAK_TESTS_SUPPORT_MEMORY_PASS_H_
