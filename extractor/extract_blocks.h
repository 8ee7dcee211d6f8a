// The extraction pass: one pass over the target's lines with a one-line look-ahead,
// the stages run on each pair in a fixed order, and every line written to the
// remainder file, the open ish file, or both.
#ifndef PELTRAK_EXTRACTOR_EXTRACT_BLOCKS_H_
#define PELTRAK_EXTRACTOR_EXTRACT_BLOCKS_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "extractor/ish_output.h"
#include "extractor/pass_state.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/text_stream.h"

namespace peltrak {

/// The name of the work file in the current directory.
inline constexpr char kWorkFile[] = "TMPFILE.TMP";

/// What a pass left behind.
struct PassResult {
  int ish_count = 0;
  bool input_complete = true;              // false when a read error ended the text early
  bool remainder_written = true;           // false when a write to the remainder failed
  bool ish_created = true;                 // false when an ish file could not be created
  bool ish_written = true;                 // false when an ish file was not written whole
  std::uint64_t bytes_after_end_mark = 0;  // kept after the remainder's Ctrl-Z, not searched
};

/// Runs the pass over `input`, writing to `remainder` and to ish files of `store`; writes the
/// closing Ctrl-Z, then any bytes that followed the Ctrl-Z ending the text, unchanged, and
/// closes every output before it returns. With `behind` the ish files are
/// written by its thread, as the remainder should be.
PassResult run_pass(LineReader& input, TextWriter& remainder, IshFileStore& store, RunState& run,
                    Console& console, WriteBehind* behind = nullptr);

/// Which remainder output the command line asks for.
enum class RemainderChoice { kWorkFile, kSecondName };

/// The remainder output for the argument vector (command name first) as the option scan left
/// it: the second file name, when it is to be tried first, or the work file.
RemainderChoice choose_remainder_output(const std::vector<std::string>& args, int exec_flag);

/// Why a pass did not run.
enum class Refusal {
  kNone,
  kOutputIsTarget,  // the remainder output is the target itself
  kWorkFileExists,  // a work file is already there
  kWorkFileFailed,  // the work file could not be created
};

/// The outcome of extract_blocks.
struct ExtractOutcome {
  Refusal refusal = Refusal::kNone;
  std::string remainder_name;        // the file that holds the remainder
  bool created_work_file = false;    // this run created the work file
  bool created_second_name = false;  // this run created the second-name file and marked it
  bool second_name_failed = false;   // the second file name could not be opened
  OsError open_error;                // why the remainder could not be opened or written
  std::string second_name;           // the second file name, when it was tried
  OsError second_name_error;         // why the second file name could not be opened
  OsError read_error;                // why the target could not be read to its end
  PassResult result;
};

/// Chooses and opens the remainder output, then runs the pass over `target`, whose name is
/// args[1]. Refuses, opening nothing for writing, when the output would be the target or when
/// the work file is already there.
ExtractOutcome extract_blocks(Platform& platform, ByteSource& target,
                              const std::vector<std::string>& args, RunState& run,
                              Console& console);

/// Ish files held in memory, for the in-memory entry point.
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

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_EXTRACT_BLOCKS_H_
