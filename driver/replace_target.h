// Backup and replacement of the target: the old text is kept under the lowest free
// backup name beside it, and the remainder in the work file takes its name.
#ifndef PELTRAK_DRIVER_REPLACE_TARGET_H_
#define PELTRAK_DRIVER_REPLACE_TARGET_H_

#include <optional>
#include <string>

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

/// Removes the work file whose bytes are the target's, and says the log was left as it was;
/// false, with a message, when it cannot be removed.
bool leave_identical_target(Platform& platform, const std::string& target,
                            const std::string& work_file, Console& console);

/// Renames `target` to its backup name and the work file `work_file` to the target's name as
/// the system resolves it (Platform::resolved_path), giving the work file the target's
/// permissions first. Either the replacement completes, or the target keeps its name and its
/// text, the remainder stays in the work file, and a message says why; only when the first
/// rename cannot be undone is the target's name left missing, the old text under the backup
/// name (the message says so).
/// A remainder that holds the target's bytes exactly replaces nothing: the work file is
/// removed (leave_identical_target). Returns true when the job is done; `kept_as`, when
/// given, then holds the backup name, or stays empty when nothing was renamed.
bool replace_target(Platform& platform, const std::string& target, const std::string& work_file,
                    Console& console, std::string* kept_as = nullptr);

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_REPLACE_TARGET_H_
