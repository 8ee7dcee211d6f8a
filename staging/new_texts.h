// The new texts of files that existed before the run: the second-name file and ish files
// left from an earlier run. A new text is written under a private name beside its file
// (".peltrak-" and six random characters, made exclusively and readable by its owner
// alone: no name a run searches for an output, TMPFILE.TMP or "*.i*", can take it), and
// takes the old file's name, its permission bits and, where this process may, its owner
// only at the commit. Until then the old file stays as it was, whatever happens. A file that
// is to be kept after all (keep_file) keeps its text: its new one takes a free name of its own
// at the commit, never over another file, or is removed. A read-only file (Platform::
// is_read_only) gets no new text at all.
//
// Written in place, as a plain emptying open: a name that is no regular file (a device, a
// pipe), a file with other hard links (a new file under its name would leave them the old
// text), and a file beside which no private name can be made. A symbolic link's target
// takes the new text; the link stays. A file that may not be written is refused, as an
// emptying open refuses it. In a dry run nothing is made: the file is "opened" in place,
// which the dry run's platform only counts.
//
// The private file may be made later, on another thread (a writer of the write pool): open()
// then decides everything on the caller's thread (and so every message, in order) and gives
// the making itself to the caller. Only a folder in which a private file was made already is
// asked so; the first of each folder is made at once, so that a folder that allows none gets
// its text in place, with its warning, as before.
#ifndef PELTRAK_STAGING_NEW_TEXTS_H_
#define PELTRAK_STAGING_NEW_TEXTS_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "staging/created_files.h"

namespace peltrak {

/// The new texts of existing files, put in place at the commit.
class NewTexts {
 public:
  /// What the commit does with a staged text.
  enum class Fate : char {
    kReplace,  // it replaces its file
    kMoveTo,   // its file stays; the text takes the free name `other`, replacing nothing
    kDiscard,  // its file stays; the text is removed
  };
  /// A new text waiting under its private name.
  struct Staged {
    std::string name;          // the file it replaces, after symbolic links
    std::string private_name;  // where it is written until the commit; `name` in a dry run
    Fate fate = Fate::kReplace;
    std::string other;  // of kMoveTo: the name it takes

    /// The name the text has once it is put in place: `name`, or `other` for kMoveTo.
    const std::string& put_as() const { return fate == Fate::kMoveTo ? other : name; }
  };
  /// The staged texts: a record keeps its place as more are added, so that a private file
  /// made on another thread can give it its name.
  using StagedTexts = std::deque<Staged>;
  /// What a new text put in place could not keep or tidy: its old file's permissions, or the
  /// removal of the old text, which stays under `aside`.
  struct PutFlaws {
    OsError permissions;
    std::string moved_to;  // the other name a kept file's text took, if it took one
    std::string aside;
    OsError aside_error;
    /// True when nothing is amiss.
    bool none() const { return !permissions.failed() && !aside_error.failed(); }
  };
  /// Makes a private file on another thread and gives its sink.
  using MakeSink = std::function<Result<std::unique_ptr<ByteSink>>()>;
  /// What open() made of a name.
  struct Opened {
    std::unique_ptr<ByteSink> sink;  // null when `make` is to make it
    MakeSink make;                   // with open(path, true), the private file to make later
    std::string in_place_why;        // why a regular file is written in place; empty otherwise
  };

  /// Makes its private files through `platform` and adds each to `created` before it is made.
  NewTexts(Platform& platform, CreatedFiles& created, bool dry_run)
      : platform_(platform), created_(created), dry_run_(dry_run) {}

  /// Opens the new text of `path`, a name that exists: staged under a private name, or in
  /// place as the file block above says. Opened again, a staged name's private file is
  /// emptied again. Fails, changing nothing, when the file may not be written. With
  /// `make_later`, a private file beside one made already is not made now: `make` makes it,
  /// once, on any thread, and gives the record its private name; a failure there is the
  /// failure of that file's creation, its record is left without a name.
  Result<Opened> open(const std::string& path, bool make_later = false);
  /// The staged texts, in the order their names were first opened.
  const StagedTexts& staged() const { return staged_; }
  /// True when `path` was opened and its new text is staged, to be put in place at the commit.
  bool is_staged(const std::string& path);
  /// Keeps the file `path`, whose text is staged: at the commit its new text takes the name
  /// `other`, which must be free, or is removed when `other` is empty. Opening `path` again
  /// makes its new text replace it once more.
  void keep_file(const std::string& path, std::string other);
  /// Puts one staged text in place: the old file is moved aside under a private name, the
  /// new one takes its name and the old one is removed (on ext4 much cheaper than renaming
  /// over it, which makes the system write the new file out at once). On a failure the old
  /// file is put back, and the error is given (saying where the old text is, should it not
  /// go back). What a text put in place could not keep is told in `flaws`. A kept file's text
  /// is instead renamed to its other name (never over a file), with the kept file's permission
  /// bits, or removed. Safe to call for different staged texts from several threads at once.
  /// Runs out of memory, throwing, only before the old file is moved aside; afterwards that
  /// is the error of the step it stopped.
  OsError put_in_place(const Staged& staged, PutFlaws* flaws);

 private:
  // A free private name beside `path`; made exclusively by the caller.
  std::string private_name_beside(const std::string& path);
  // Creates a private file beside `path`; the error when none can be made, with `unrecorded`
  // set when that is because the run's journal could not record it.
  Result<std::unique_ptr<ByteSink>> create_private(const std::string& path, std::string* name,
                                                   bool* unrecorded);
  // Opens `path` itself, emptying it, as a file that is not staged.
  Result<Opened> open_in_place(const std::string& path, std::string why);
  // Empties again the private file of the staged text `index`.
  Result<Opened> open_again(std::size_t index);
  // Stages `name`, which may be written: its private file made now, or later with `make_later`
  // in a folder that allowed one already; in place when none can be made.
  Result<Opened> stage(const std::string& path, const std::string& name, bool make_later);
  // The making of the private file of `record`, beside `name`, for another thread.
  MakeSink make_private_later(Staged* record, std::string name);
  // Puts the text of a kept file under its other name, or removes it.
  OsError settle_kept(const Staged& staged, PutFlaws* flaws);

  Platform& platform_;
  CreatedFiles& created_;
  bool dry_run_;
  StagedTexts staged_;
  std::unordered_map<std::string, std::size_t> by_name_;  // index into staged_
  std::unordered_set<std::string> folders_allowing_;      // a private file was made in them
  std::mutex random_mutex_;  // private names are drawn on the writers and the commit's threads
  std::mt19937_64 random_{std::random_device{}()};
};

}  // namespace peltrak

#endif  // PELTRAK_STAGING_NEW_TEXTS_H_
