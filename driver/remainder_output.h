// The remainder output of a run: the second file name when the command line gives one,
// else the work file TMPFILE.TMP in the current directory; refused when it would be the
// target itself, when a work file is already there, or when the second name cannot be
// opened for writing. A second-name file that exists gets its new text under a private
// name beside it, which takes its name at the commit (NewTexts).
#ifndef PELTRAK_DRIVER_REMAINDER_OUTPUT_H_
#define PELTRAK_DRIVER_REMAINDER_OUTPUT_H_

#include <memory>
#include <string>

#include "driver/options.h"
#include "platform/platform.h"
#include "staging/created_files.h"
#include "staging/new_texts.h"

namespace peltrak {

/// The name of the work file in the current directory.
inline constexpr char kWorkFile[] = "TMPFILE.TMP";

/// Why a pass did not run.
enum class Refusal {
  kNone,
  kOutputIsTarget,    // the remainder output is the target itself
  kWorkFileExists,    // a work file is already there
  kWorkFileFailed,    // the work file could not be created
  kSecondNameFailed,  // the second file name cannot be opened for writing
  kAnotherRun,        // another run keeps its journal here
};

/// The remainder output that was opened, or why none was.
struct RemainderOutput {
  Refusal refusal = Refusal::kNone;
  std::unique_ptr<ByteSink> sink;  // open for writing unless refused
  std::string name;                // the file that holds the remainder once the run completes
  bool created_work_file = false;  // this run created the work file
  std::string in_place_why;        // why an existing second-name file is written in place
  OsError open_error;              // why the work file or the second name could not be opened
};

/// The records of a run that the opening of its outputs adds to.
struct RunRecords {
  CreatedFiles& created;
  NewTexts& new_texts;
};

/// Opens the remainder output `options` asks for. A file this run creates is added to the
/// run's created files before it is made. Refuses, changing nothing, when the output is the
/// target (told by the file's identity once it is known), when the work file is there, or
/// when the second name cannot be opened for writing.
RemainderOutput open_remainder(Platform& platform, const Options& options, RunRecords records);

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_REMAINDER_OUTPUT_H_
