// The remainder output of a run: the second file name when the command line gives one
// and it can be opened for writing, else the work file TMPFILE.TMP in the current
// directory; refused when it would be the target itself or a work file is already there.
#ifndef PELTRAK_DRIVER_REMAINDER_OUTPUT_H_
#define PELTRAK_DRIVER_REMAINDER_OUTPUT_H_

#include <memory>
#include <string>

#include "driver/options.h"
#include "platform/platform.h"

namespace peltrak {

/// The name of the work file in the current directory.
inline constexpr char kWorkFile[] = "TMPFILE.TMP";

/// Why a pass did not run.
enum class Refusal {
  kNone,
  kOutputIsTarget,  // the remainder output is the target itself
  kWorkFileExists,  // a work file is already there
  kWorkFileFailed,  // the work file could not be created
};

/// The remainder output that was opened, or why none was.
struct RemainderOutput {
  Refusal refusal = Refusal::kNone;
  std::unique_ptr<ByteSink> sink;    // open for writing unless refused
  std::string name;                  // the file that holds the remainder
  bool created_work_file = false;    // this run created the work file
  bool created_second_name = false;  // this run created the second-name file and marked it
  bool second_name_failed = false;   // the second file name could not be opened
  OsError open_error;                // why the work file could not be created
  OsError second_name_error;         // why the second file name could not be opened
};

/// Opens the remainder output `options` asks for, falling back to the work file without a
/// message when the second file name cannot be opened. A file this run creates is marked to
/// be removed if the run is interrupted; one that was there is only emptied. Refuses, opening
/// nothing for writing, when the output would be the target or the work file is there.
RemainderOutput open_remainder(Platform& platform, const Options& options);

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_REMAINDER_OUTPUT_H_
