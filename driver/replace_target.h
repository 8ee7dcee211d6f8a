// Backup and replacement of the target: the old text is kept under the lowest free
// backup name beside it, and the remainder in the work file takes its name.
#ifndef PELTRAK_DRIVER_REPLACE_TARGET_H_
#define PELTRAK_DRIVER_REPLACE_TARGET_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "text/console.h"

namespace peltrak {

/// The backup candidates of `target`, in the order they are tried: BASE.ORG, then BASE.^00 to
/// BASE.^99, each beside the target. BASE is the last path component up to its first '.'
/// (the whole component when that '.' is its first character or there is none), of the
/// target's name as the system resolves it (Platform::resolved_path).
std::vector<std::string> backup_candidates(const Platform& platform, const std::string& target);

/// The first candidate that names nothing that exists; nothing when all 101 are taken.
std::optional<std::string> choose_backup_name(Platform& platform, const std::string& target);

/// How the replacement of the target ended.
struct ReplaceOutcome {
  enum class Kind {
    kReplaced,          // the old text is under `backup`, the remainder under the log's name
    kIdentical,         // the remainder was the log's bytes: the work file is removed
    kIdenticalNotGone,  // the remainder was the log's bytes, but the work file stays (`error`)
    kNoBackupName,      // every name of `candidates` is taken: nothing was renamed
    kBackupFailed,      // the log could not be renamed to `backup` (`error`)
    kNotPutInPlace,     // the remainder could not take the log's name (`error`); the log has
                        // its name and text again
    kLogNameMissing,    // as kNotPutInPlace, and the log could not be renamed back
                        // (`undo_error`): the old text is under `backup`
  };
  /// An outcome of `kind` for the log `log`, its remainder in `work_file`.
  ReplaceOutcome(Kind kind, std::string log, std::string work_file)
      : kind(kind), log(std::move(log)), work_file(std::move(work_file)) {}

  Kind kind;
  std::string log;        // the log's name: as given, or as the system resolves it once a
                          // rename was tried
  std::string work_file;  // the file that holds the remainder
  std::string backup;     // the backup name chosen, if one was
  std::vector<std::string> candidates;  // of kNoBackupName: the backup names, all taken
  OsError error;                        // why the step failed
  OsError undo_error;                   // of kLogNameMissing: why the log kept the backup name
  OsError permissions_error;  // of kReplaced: why the new log has not the old one's permissions
  OsError work_file_left;     // of kReplaced: why the work file, copied into place, stays

  /// True when the job is done: the log is replaced, or holds the remainder already.
  bool done() const { return kind == Kind::kReplaced || kind == Kind::kIdentical; }
};

/// Renames `target` to its backup name and the work file `work_file` to the target's name as
/// the system resolves it (Platform::resolved_path), giving the work file the target's
/// permissions first. Either the replacement completes, or the target keeps its name and its
/// text and the remainder stays in the work file; only when the first rename cannot be undone
/// is the target's name left missing, the old text under the backup name.
/// A remainder that holds the target's bytes exactly replaces nothing: the work file is
/// removed. Says nothing of how it ended: that is report_replacement's. Runs out of memory,
/// throwing, only before the first rename; after it that is the failure of the step it stopped.
ReplaceOutcome replace_target(Platform& platform, const std::string& target,
                              const std::string& work_file);

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_REPLACE_TARGET_H_
