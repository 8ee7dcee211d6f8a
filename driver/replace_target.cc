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

// Puts the work file's text under the target name: a rename, or a copy across file systems,
// which `outcome` is told the copy's permissions and the work file's removal of.
OsError move_into_place(Platform& platform, const std::string& work_file,
                        const std::string& target, ReplaceOutcome* outcome) {
  OsError error = platform.rename_noreplace(work_file, target);
  if (error.kind != ErrorKind::kCrossDevice) return error;
  error = platform.copy_to_new_file(work_file, target);
  if (error.failed()) return error;
  // The target is in place: what fails from here, for want of memory too, is only told.
  if (OsError kept =
          unless_out_of_memory([&] { return platform.copy_permissions(work_file, target); });
      kept.failed())
    outcome->permissions_error = std::move(kept);
  // A copy left loses nothing, but would stop the next run.
  outcome->work_file_left = unless_out_of_memory([&] { return platform.remove_file(work_file); });
  return {};
}

// Renames the log to the backup name and the work file to the log's name, undoing the first
// rename when the second fails, for want of memory too; `outcome` names all three and is told
// how it went.
void swap_in_remainder(Platform& platform, ReplaceOutcome* outcome) {
  using Kind = ReplaceOutcome::Kind;
  if (OsError error = unless_out_of_memory(
          [&] { return platform.rename_noreplace(outcome->log, outcome->backup); });
      error.failed()) {
    outcome->kind = Kind::kBackupFailed;
    outcome->error = std::move(error);
    return;
  }
  OsError error = unless_out_of_memory(
      [&] { return move_into_place(platform, outcome->work_file, outcome->log, outcome); });
  if (!error.failed()) return;
  outcome->error = std::move(error);
  outcome->undo_error = unless_out_of_memory(
      [&] { return platform.rename_noreplace(outcome->backup, outcome->log); });
  outcome->kind = outcome->undo_error.failed() ? Kind::kLogNameMissing : Kind::kNotPutInPlace;
}

// Removes the work file whose bytes are the target's.
ReplaceOutcome leave_identical_target(Platform& platform, const std::string& target,
                                      const std::string& work_file) {
  ReplaceOutcome outcome(ReplaceOutcome::Kind::kIdentical, target, work_file);
  outcome.error = platform.remove_file(work_file);
  if (outcome.error.failed()) outcome.kind = ReplaceOutcome::Kind::kIdenticalNotGone;
  return outcome;
}

}  // namespace

ReplaceOutcome replace_target(Platform& platform, const std::string& target,
                              const std::string& work_file) {
  if (platform.same_contents(target, work_file))
    return leave_identical_target(platform, target, work_file);
  std::optional<std::string> backup = choose_backup_name(platform, target);
  if (!backup) {
    ReplaceOutcome outcome(ReplaceOutcome::Kind::kNoBackupName, target, work_file);
    outcome.candidates = backup_candidates(platform, target);
    return outcome;
  }
  // It takes the name the log has, as its backup does: on Windows "sample.log" typed for
  // SAMPLE.LOG, or its short alias, leaves SAMPLE.LOG beside SAMPLE.ORG.
  ReplaceOutcome outcome(ReplaceOutcome::Kind::kReplaced, platform.resolved_path(target),
                         work_file);
  outcome.backup = *backup;
  // The new log is as private as the old one, and belongs to the same owner where it may; a
  // replacement without them is still made, and told.
  outcome.permissions_error = platform.copy_permissions(target, work_file);
  InterruptionsHeld held(platform);
  swap_in_remainder(platform, &outcome);
  return outcome;
}

}  // namespace peltrak
