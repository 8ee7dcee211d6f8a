// Backup and replacement of the target; see replace_target.h.
//
// Both renames never replace an existing name, so the old text always ends under
// the target name or the backup name. When the work file cannot be renamed onto the
// target (another file system, say), the remainder is copied there as mv would do;
// when that fails too, the first rename is undone.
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

// Puts the work file's text under the target name: a rename, or a copy across file systems.
OsError move_into_place(Platform& platform, const std::string& work_file,
                        const std::string& target) {
  OsError error = platform.rename_noreplace(work_file, target);
  if (error.kind != ErrorKind::kCrossDevice) return error;
  error = platform.copy_to_new_file(work_file, target);
  if (error.failed()) return error;
  platform.remove_file(work_file);  // the target is in place; a copy left behind loses nothing
  return {};
}

}  // namespace

bool replace_target(Platform& platform, const std::string& target, const std::string& work_file,
                    Console& console) {
  std::optional<std::string> backup = choose_backup_name(platform, target);
  if (!backup) {
    std::vector<std::string> names = backup_candidates(platform, target);
    console.printf(" I could not keep [%s]: %s and %s to %s are all taken.\n"
                   " [%s] is unchanged; the remainder is in %s.\n",
                   target.c_str(), names.front().c_str(), names[1].c_str(), names.back().c_str(),
                   target.c_str(), work_file.c_str());
    return false;
  }
  if (OsError error = platform.rename_noreplace(target, *backup); error.failed()) {
    console.printf(" I could not rename [%s] to [%s] (%s).\n"
                   " [%s] is unchanged; the remainder is in %s.\n",
                   target.c_str(), backup->c_str(), error.message.c_str(), target.c_str(),
                   work_file.c_str());
    return false;
  }
  OsError error = move_into_place(platform, work_file, target);
  if (!error.failed()) return true;
  if (OsError undo = platform.rename_noreplace(*backup, target); undo.failed()) {
    console.printf(" I could not put the remainder in place of [%s] (%s), nor rename [%s] back"
                   " (%s).\n The old text is in [%s]; the remainder is in %s.\n",
                   target.c_str(), error.message.c_str(), backup->c_str(), undo.message.c_str(),
                   backup->c_str(), work_file.c_str());
    return false;
  }
  console.printf(" I could not put the remainder in place of [%s] (%s).\n"
                 " [%s] is unchanged; the remainder is in %s.\n",
                 target.c_str(), error.message.c_str(), target.c_str(), work_file.c_str());
  return false;
}

}  // namespace peltrak
