// Backup and replacement of the target; see replace_target.h.
//
// Both renames never replace an existing name, so the old text always ends under
// the target name or the backup name. When the work file cannot be renamed onto the
// target (another file system, say), the remainder is copied there as mv would do;
// when that fails too, the first rename is undone. The renames run with
// interruptions held back, so an interrupted run never leaves the target's name
// missing. What becomes of a work file that was not put in place is the run's call.
#include "driver/replace_target.h"

#include <cstdio>

namespace peltrak {

std::vector<std::string> backup_candidates(const Platform& platform, const std::string& target) {
  // The name the file has, not the one typed: "MAIL " is MAIL to Windows, and so is its backup.
  const std::string name = platform.resolved_path(target);
  std::size_t name_at = platform.name_offset(name);
  std::size_t dot = name.find('.', name_at);
  std::size_t base_end = (dot == std::string::npos || dot == name_at) ? name.size() : dot;
  std::string base = name.substr(0, base_end);
  std::vector<std::string> candidates{base + ".ORG"};
  char suffix[8];
  for (int org_num = 0; org_num <= 99; ++org_num) {
    std::snprintf(suffix, sizeof suffix, ".^%02d", org_num);
    candidates.push_back(base + suffix);
  }
  return candidates;
}

std::optional<std::string> choose_backup_name(Platform& platform, const std::string& target) {
  for (const std::string& candidate : backup_candidates(platform, target))
    if (!platform.exists(candidate)) return candidate;
  return std::nullopt;
}

namespace {

// Holds interruptions back while it lives, so that the target's name is never missing.
class InterruptionsHeld {
 public:
  explicit InterruptionsHeld(Platform& platform) : platform_(platform) {
    platform_.hold_interruptions();
  }
  ~InterruptionsHeld() { platform_.release_interruptions(); }
  InterruptionsHeld(const InterruptionsHeld&) = delete;
  InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

 private:
  Platform& platform_;
};

// Puts the work file's text under the target name: a rename, or a copy across file systems.
OsError move_into_place(Platform& platform, const std::string& work_file,
                        const std::string& target) {
  OsError error = platform.rename_noreplace(work_file, target);
  if (error.kind != ErrorKind::kCrossDevice) return error;
  error = platform.copy_to_new_file(work_file, target);
  if (error.failed()) return error;
  (void)platform.copy_permissions(work_file, target);  // best effort, as for the rename
  (void)platform.remove_file(work_file);  // the target is in place: a copy left loses nothing
  return {};
}

// Renames the target to `backup` and the work file to the target, undoing the first rename
// when the second fails; true when both were done.
bool swap_in_remainder(Platform& platform, const std::string& target, const std::string& backup,
                       const std::string& work_file, Console& console) {
  if (OsError error = platform.rename_noreplace(target, backup); error.failed()) {
    console.warn("I could not rename [%s] to [%s] (%s)", target.c_str(), backup.c_str(),
                 error.message.c_str());
    return false;
  }
  OsError error = move_into_place(platform, work_file, target);
  if (!error.failed()) return true;
  if (OsError undo = platform.rename_noreplace(backup, target); undo.failed()) {
    console.warn(
        "I could not put the remainder in place of [%s] (%s), nor rename [%s] back (%s);"
        " the old text is in [%s], the remainder is in %s",
        target.c_str(), error.message.c_str(), backup.c_str(), undo.message.c_str(), backup.c_str(),
        work_file.c_str());
    return false;
  }
  console.warn("I could not put the remainder in place of [%s] (%s)", target.c_str(),
               error.message.c_str());
  return false;
}

}  // namespace

bool leave_identical_target(Platform& platform, const std::string& target,
                            const std::string& work_file, Console& console) {
  if (OsError error = platform.remove_file(work_file); error.failed()) {
    console.warn(
        "the remainder is the same as [%s], but I could not remove %s (%s); move it"
        " away before the next run",
        target.c_str(), work_file.c_str(), error.message.c_str());
    return false;
  }
  console.warn("the remainder is the same as [%s] byte for byte; the log was left as it was",
               target.c_str());
  return true;
}

bool replace_target(Platform& platform, const std::string& target, const std::string& work_file,
                    Console& console, std::string* kept_as) {
  if (platform.same_contents(target, work_file))
    return leave_identical_target(platform, target, work_file, console);
  std::optional<std::string> backup = choose_backup_name(platform, target);
  if (!backup) {
    std::vector<std::string> names = backup_candidates(platform, target);
    console.warn("I could not keep [%s]: %s and %s to %s are all taken", target.c_str(),
                 names.front().c_str(), names[1].c_str(), names.back().c_str());
    return false;
  }
  // The new log is as private as the old one, and belongs to the same owner where it may.
  (void)platform.copy_permissions(target, work_file);
  // It takes the name the log has, as its backup does: on Windows "sample.log" typed for
  // SAMPLE.LOG, or its short alias, leaves SAMPLE.LOG beside SAMPLE.ORG.
  const std::string log_name = platform.resolved_path(target);
  bool replaced;
  {
    InterruptionsHeld held(platform);
    replaced = swap_in_remainder(platform, log_name, *backup, work_file, console);
  }
  if (replaced && kept_as) *kept_as = *backup;
  return replaced;
}

}  // namespace peltrak
