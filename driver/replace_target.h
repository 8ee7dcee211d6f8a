// Backup and replacement of the target: the old text is kept under the lowest free
// backup name beside it, and the remainder in the work file takes its name.
#ifndef PELTRAK_DRIVER_REPLACE_TARGET_H_
#define PELTRAK_DRIVER_REPLACE_TARGET_H_

#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/platform.h"

namespace peltrak {

/// The backup candidates of `target`, in the order they are tried: BASE.ORG, then BASE.^00 to
/// BASE.^99, each beside the target. BASE is the last path component up to its first '.'
/// (the whole component when that '.' is its first character or there is none), of the
/// target's name as the system resolves it (Platform::resolved_path).
std::vector<std::string> backup_candidates(const Platform& platform, const std::string& target);

/// The first candidate that names nothing that exists; nothing when all 101 are taken.
std::optional<std::string> choose_backup_name(Platform& platform, const std::string& target);

/// Renames `target` to its backup name and the work file `work_file` to `target`. Either the
/// replacement completes, or the target keeps its name and its text, the remainder stays in
/// the work file, and a message says so. Returns true when the target was replaced.
bool replace_target(Platform& platform, const std::string& target, const std::string& work_file,
                    Console& console);

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_REPLACE_TARGET_H_
