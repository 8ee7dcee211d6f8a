// The ish files on the real file system; see platform_ish_store.h.
#include "extractor/platform_ish_store.h"

namespace peltrak {

// Asks the platform once per name between opens.
bool PlatformIshStore::exists(const std::string& name) {
  if (name != asked_) {
    exists_ = platform_.exists(name);
    asked_ = name;
  }
  return exists_;
}

// The target and the remainder exist, so a name that does not is neither.
bool PlatformIshStore::is_protected(const std::string& name) {
  return exists(name) &&
         (platform_.same_file(name, target_) || platform_.same_file(name, remainder_));
}

// Opens a file on disk in the current directory, or refuses the name.
Result<std::unique_ptr<ByteSink>> PlatformIshStore::open(const std::string& name, OpenMode mode) {
  asked_.clear();
  // Lines written to a device such as CON or NUL would be in no file at all: a name known
  // to be one is not even opened, and any other must open as a file on disk.
  if (platform_.is_device_name(name)) return OsError{ErrorKind::kInvalidName, "it names a device"};
  if (platform_.name_offset(name) != 0) {
    // A character's byte that this system reads as a directory separator.
    return OsError{ErrorKind::kInvalidName, "it names a file in another directory"};
  }
  return platform_.open_disk_file(name, mode);
}

}  // namespace peltrak
