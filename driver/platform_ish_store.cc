// The ish files on the real file system; see platform_ish_store.h.
#include "driver/platform_ish_store.h"

#include <iterator>

namespace peltrak {

// A name the writers are still to make exists as well, and so does one the system takes for
// it: the lowest free volume number is chosen against those files too. A file that is made
// is found by the system itself, under any name it takes for its own. The platform
// remembers its own answers.
bool PlatformIshStore::exists(const std::string& name) {
  return platform_.exists(name) || handed_over(name);
}

// The target and the remainder exist, so a name that does not is neither.
bool PlatformIshStore::is_protected(const std::string& name, bool exists) {
  return exists && (platform_.same_file(name, target_) || platform_.same_file(name, remainder_));
}

// By identity alone: a name that is the target only by its spelling is no file of its own.
bool PlatformIshStore::is_target(const std::string& name) {
  Result<FileStamp> stamp = platform_.stamp_of(name);
  if (!stamp.ok()) return false;
  Result<FileStamp> target = platform_.stamp_of(target_);
  return target.ok() && stamp.value().same_file(target.value());
}

// Opens a file on disk in the current directory, or refuses the name.
Result<std::unique_ptr<ByteSink>> PlatformIshStore::open(const std::string& name, OpenMode mode,
                                                         bool exists) {
  // Lines written to a device such as CON or NUL would be in no file at all: a name known
  // to be one is not even opened, and any other must open as a file on disk.
  if (platform_.is_device_name(name)) return OsError{ErrorKind::kInvalidName, "it names a device"};
  if (platform_.name_offset(name) != 0) {
    // A character's byte that this system reads as a directory separator.
    return OsError{ErrorKind::kInvalidName, "it names a file in another directory"};
  }
  if (!exists) return create_new(name, mode);
  // The entry that holds the name, whatever its case: on a file system that tells case
  // apart, "dup.ish" would otherwise be a second file beside DUP.ish.
  std::string file = name_on_disk(name);
  if (run_.created.holds(file)) return platform_.open_disk_file(file, mode);
  FileKind kind = platform_.kind_of(file);
  if (kind == FileKind::kUnknown) {  // no file to empty or append to: refused with the reason
    Result<FileStamp> stamp = platform_.stamp_of(file);
    return stamp.ok() ? OsError{ErrorKind::kOther, "it could not be examined"} : stamp.error();
  }
  if (mode != OpenMode::kTruncate || kind != FileKind::kRegular)
    return platform_.open_disk_file(file, mode);
  return open_existing(file);
}

// A name longer than the file system stores is refused before anything is made, so that its
// posting stays in the remainder as one of a name no file can have; so is one the system
// refuses without making anything, before the hand-over. Any other failure to make the file
// is told with its outcome, later.
Result<std::unique_ptr<ByteSink>> PlatformIshStore::create_new(const std::string& name,
                                                               OpenMode mode) {
  if (platform_.name_too_long(name))
    return OsError{ErrorKind::kInvalidName, "it is longer than this file system allows"};
  WritePool& pool = run_.pool;
  if (!pool.threaded()) return make_noted(platform_, name, mode, run_.created);
  if (OsError refused = platform_.check_name(name); refused.failed()) return refused;
  handed_.emplace(platform_.name_key(name), name);
  if (handed_.size() >= sweep_at_) forget_made();
  Platform& platform = platform_;
  CreatedFiles& created = run_.created;
  return pool.open([&platform, &created, name, mode] {
    // A file not made is none of the run's to remove: another program may have made that
    // name meanwhile. The pass drops its name so after a failed open of its own too.
    Result<std::unique_ptr<ByteSink>> made = make_noted(platform, name, mode, created);
    if (!made.ok()) created.drop(name);
    return made;
  });
}

// Makes the new file `name`, marked before, and records its identity in the run's journal
// once it is made. A file the journal could not record is closed and removed again, not yet
// written: the next run could not tell it for this one's.
Result<std::unique_ptr<ByteSink>> PlatformIshStore::make_noted(Platform& platform,
                                                               const std::string& name,
                                                               OpenMode mode,
                                                               CreatedFiles& created) {
  Result<std::unique_ptr<ByteSink>> made = platform.open_disk_file(name, mode);
  if (!made.ok()) return made;
  OsError unrecorded = created.note_made(name);
  if (!unrecorded.failed()) return made;
  (void)made.value()->close();
  (void)platform.remove_file(name);
  return unrecorded;
}

// Forgets the names handed over whose files the writers have made, which the platform now
// finds, so that the names kept are only those of files still being made: few, however many
// the run makes.
void PlatformIshStore::forget_made() {
  for (auto it = handed_.begin(); it != handed_.end();)
    it = platform_.exists(it->second) ? handed_.erase(it) : std::next(it);
  sweep_at_ = handed_.size() * 2 > kFirstSweep ? handed_.size() * 2 : kFirstSweep;
}

bool PlatformIshStore::handed_over(const std::string& name) const {
  return !handed_.empty() && handed_.count(platform_.name_key(name)) != 0;
}

// What decides the outcome and its messages is done here; the private file, once its folder
// is known to allow one, is made by a writer, as a new file is.
Result<std::unique_ptr<ByteSink>> PlatformIshStore::open_existing(const std::string& file) {
  Result<NewTexts::Opened> opened = run_.new_texts.open(file, run_.pool.threaded());
  if (!opened.ok()) return opened.error();
  if (!opened.value().in_place_why.empty())
    run_.console.warn("[%s] is written in place: %s", file.c_str(),
                      opened.value().in_place_why.c_str());
  if (opened.value().make) return run_.pool.open(std::move(opened.value().make));
  return std::move(opened.value().sink);
}

}  // namespace peltrak
