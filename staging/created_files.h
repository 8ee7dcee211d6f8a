// The files a run has created and not yet committed: the ish files and volume files,
// the work file, a new second-name file and the private names that hold the new texts
// of existing files. A run that fails or is interrupted before its commit removes them
// all; after the commit the list is empty and nothing is removed.
//
// The list belongs to the run and holds any number of names. The run adds a name before
// the file is made and drops it when the file is not made after all or is taken out of the
// run's hands. A POSIX signal handler never touches it: it only raises a flag that the run
// acts on. Where the system gives the run no time to come back (a closed Windows console),
// the console handler, which runs on a thread of its own, takes the lock and removes what
// the list holds; so every access goes through one mutex.
//
// A run may create a hundred thousand files, so the names are kept compactly: strings of
// 64 KiB (or one long name each) hold them all, each ended by a NUL (no file name holds
// one), and an open-addressing table of their places finds them; the strings are never
// reallocated, so the names are never held twice as they grow. A dropped name leaves a marker and
// its bytes until the table is next rebuilt, which it is when it is three quarters used; the
// rebuild keeps only the names still held.
//
// A std::unordered_set<std::string> in its place was measured and not kept: it holds 75-77
// bytes a name against 22-23 here (names such as DOC12345.ish, 100,000 and 1,000,000 of
// them), and a run over a dense log of 100,000 postings (300 MB, to a second name) peaked
// at 20.3 MB against 14.9 MB (medians of seven alternations), in the same wall time (1.48 s
// against 1.47 s). Its adds, searches and drops took 17.4 ms against 15.3 ms for 100,000
// names and 715 ms against 230 ms for 1,000,000.
//
// A run that keeps a journal (journal.h) gives it here: every file made through
// note_creating and note_made is then recorded in it too, before and after it is made, so
// that a run killed with no time to remove its files has them removed by the next one.
#ifndef PELTRAK_STAGING_CREATED_FILES_H_
#define PELTRAK_STAGING_CREATED_FILES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "staging/journal.h"

namespace peltrak {

/// The files this run created and has not committed.
class CreatedFiles : public UncommittedFiles {
 public:
  /// Adds `path`, a file this run is about to create; a name added twice is held once.
  void add(const std::string& path);
  /// From now on every file noted is recorded in `journal` too (none: no longer).
  void keep_journal(Journal* journal) { journal_ = journal; }
  /// Adds `path`, as add() does, once the journal has recorded it: the error when it could
  /// not, and the file must then not be made (nothing is added).
  OsError note_creating(const std::string& path);
  /// Records in the journal the identity of `path`, just created after note_creating; the
  /// error when it could not be recorded (the file stays held, and is removed with the run's).
  OsError note_made(const std::string& path);
  /// Drops `path`: it was not created after all, it is removed, or it is now the user's.
  void drop(const std::string& path);
  /// True when `path` is held.
  bool holds(const std::string& path) const;
  /// How many names are held.
  std::size_t size() const override;
  /// The names held, in no particular order.
  std::vector<std::string> names() const;
  /// Forgets every name: the run is committed, and its files are the user's.
  void clear();
  /// Calls `remove` on every name held and forgets them all; for the handler of a closed
  /// console, which must not wait for the run.
  void remove_all(const std::function<void(const std::string&)>& remove) override;

 private:
  // Under the lock: the slot that holds `path`, else the empty one that ends its search.
  std::size_t slot_of(std::string_view path) const;
  // Under the lock: the name at `offset` (its string above 16 bits, its place below).
  std::string_view name_at(std::uint32_t offset) const;
  // Under the lock: adds `path`, not held, to a table with an empty slot to spare.
  void place(std::string_view path);
  // Under the lock: enters the name at `offset`, not held, in the table.
  void index(std::uint32_t offset);
  // Under the lock: a table for the names held and as many more, and chunks_ without the
  // dropped ones.
  void rebuild();

  Journal* journal_ = nullptr;  // set before the run makes its first file
  mutable std::mutex mutex_;
  std::vector<std::string> chunks_;   // the names held and the dropped ones, each NUL-ended
  std::vector<std::uint32_t> slots_;  // offsets of names, kEmpty or kDropped
  std::size_t held_ = 0;              // slots holding a name
  std::size_t used_ = 0;              // slots not empty: held or dropped
};

}  // namespace peltrak

#endif  // PELTRAK_STAGING_CREATED_FILES_H_
