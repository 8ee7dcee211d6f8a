// The recovery of an earlier run; see recovery.h.
//
// The journal is opened and locked before it is read, and read only while it still bears its
// name: a run that ends removes its journal's name while it holds the lock, so a journal
// locked after that is no longer named, and its run is over. The journal is removed only by
// this process's lock, through JournalFile, never through the platform a dry run keeps to
// itself; the files of the earlier run are removed through `platform`, which a dry run only
// counts.
#include "driver/recovery.h"

#include <memory>
#include <string>
#include <vector>

#include "staging/journal.h"

namespace peltrak {

namespace {

// What a file the earlier run listed is now.
enum class Leftover {
  kOurs,   // the file that run made: removed
  kGone,   // no file has the name
  kOther,  // the name holds a file that run can not be shown to have made: kept
};

// The identity of `path` now, or nothing when no file has that name.
Result<FileIdentity> identity_now(Platform& platform, const std::string& path,
                                  FileStamp* stamp = nullptr) {
  Result<FileStamp> now = platform.stamp_of(path);
  if (!now.ok()) return now.error();
  if (stamp) *stamp = now.value();
  return FileIdentity{now.value().device, now.value().file};
}

// What the listed `path` is now. A file that the run made but had not noted yet (it was
// stopped in between) holds no byte yet: such a file, regular, of one link and changed no
// earlier than the journal was made, is taken for the run's.
Leftover judge_listed(Platform& platform, const EarlierRun& earlier, const std::string& path) {
  FileStamp stamp;
  Result<FileIdentity> now = identity_now(platform, path, &stamp);
  if (!now.ok())
    return now.error().kind == ErrorKind::kNotFound ? Leftover::kGone : Leftover::kOther;
  if (auto made = earlier.made.find(path); made != earlier.made.end())
    return made->second == now.value() ? Leftover::kOurs : Leftover::kOther;
  bool fresh_and_empty = stamp.size == 0 && stamp.links == 1 && stamp.modified >= earlier.started &&
                         platform.kind_of(path) == FileKind::kRegular;
  return fresh_and_empty ? Leftover::kOurs : Leftover::kOther;
}

// `path` as the user knows it: without the current directory it lies in.
std::string shown(Platform& platform, const std::string& path) {
  std::string here = platform.join_path(platform.current_directory(), "");
  return path.starts_with(here) && path.size() > here.size() ? path.substr(here.size()) : path;
}

// `names` joined by ", "; "nothing" when there are none.
std::string listed(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list.empty() ? "nothing" : list;
}

// True when `path` holds the file `identity`.
bool holds(Platform& platform, const std::string& path,
           const std::optional<FileIdentity>& identity) {
  Result<FileIdentity> now = identity_now(platform, path);
  return identity && now.ok() && now.value() == *identity;
}

// The identity a step's `from` had: given with the step, or by the record of its making.
std::optional<FileIdentity> identity_of_from(const EarlierRun& earlier, const CommitStep& step) {
  if (step.identity) return step.identity;
  auto made = earlier.made.find(step.from);
  if (made == earlier.made.end()) return std::nullopt;
  return made->second;
}

// Where the log stands after the step `remainder` (the work file to the log) and `backup` (the
// log to its backup name, when it was recorded): true when the remainder is in place; `said`
// tells how.
bool log_state(Platform& platform, const EarlierRun& earlier, const CommitStep& remainder,
               const CommitStep* backup, std::string* said) {
  std::string log = "[" + shown(platform, remainder.to) + "]";
  std::string old_text = backup ? shown(platform, backup->to) : std::string("its backup");
  if (holds(platform, remainder.to, identity_of_from(earlier, remainder))) {
    *said = log + " (its old text is in " + old_text + ")";
    return true;
  }
  if (backup && holds(platform, remainder.to, backup->identity)) {
    *said = log + " (unchanged)";
  } else if (platform.kind_of(remainder.to) == FileKind::kMissing) {
    *said = log + " (its old text is in " + old_text + ", the remainder in " +
            shown(platform, remainder.from) + ")";
  } else {
    *said = log + " (it holds another file)";
  }
  return false;
}

// Where the new text of `step` is: true when in place; `said` names its file, and where its
// texts are when its name is missing.
bool new_text_state(Platform& platform, const EarlierRun& earlier, const CommitStep& step,
                    std::string* said) {
  std::optional<FileIdentity> identity = identity_of_from(earlier, step);
  *said = shown(platform, step.to);
  if (holds(platform, step.to, identity)) return true;
  if (!holds(platform, step.from, identity)) {
    *said += " (its new text is in neither name)";
  } else if (platform.kind_of(step.to) == FileKind::kMissing) {
    *said += " (its new text is in " + shown(platform, step.from) +
             ", its old text in a .peltrak- file beside it)";
  }
  return false;
}

// Tells which of the commit's files are where: each new text put in place or not, then the log.
void report_commit_found(Platform& platform, const EarlierRun& earlier, Console& console) {
  std::vector<std::string> put, not_put;
  const CommitStep* backup = nullptr;
  for (const CommitStep& step : earlier.steps) {
    std::string said;
    if (step.kind == StepKind::kBackup) {
      backup = &step;
      continue;
    }
    bool in_place = step.kind == StepKind::kRemainder
                        ? log_state(platform, earlier, step, backup, &said)
                        : new_text_state(platform, earlier, step, &said);
    (in_place ? put : not_put).push_back(said);
  }
  console.warn("an earlier run was stopped in its commit: put in place: %s; not put in place: %s",
               listed(put).c_str(), listed(not_put).c_str());
  console.warn(
      "nothing was read or changed; the journal %s stays until you have looked at these files:"
      " remove it, then run me again",
      kJournalName);
}

// Removes the files of a run stopped before its commit that are still its own; names those
// kept. False when one could not be removed.
bool undo_earlier_run(Platform& platform, const EarlierRun& earlier, bool dry_run,
                      Console& console) {
  std::size_t removed = 0;
  bool all_removed = true;
  for (const std::string& path : earlier.listed) {
    Leftover leftover = judge_listed(platform, earlier, path);
    std::string name = shown(platform, path);
    if (leftover == Leftover::kOther)
      console.warn("[%s] is kept: an earlier run was about to make it, and it holds another file",
                   name.c_str());
    if (leftover != Leftover::kOurs) continue;
    // By the name the current directory gives it, as the rest of the run (and a dry run's view
    // of the folder) knows it.
    if (OsError error = platform.remove_file(name); error.failed()) {
      console.warn("I could not remove [%s], which an earlier run made (%s)", name.c_str(),
                   error.message.c_str());
      all_removed = false;
      continue;
    }
    ++removed;
  }
  if (dry_run) {
    console.warn("dry run: would remove %llu files of an earlier run",
                 static_cast<unsigned long long>(removed));
  } else if (all_removed) {
    console.warn(
        "an earlier run was stopped before it was complete; its %llu files are removed, and every"
        " other file is as it was",
        static_cast<unsigned long long>(removed));
  } else {
    console.warn("nothing was read; the journal %s stays; run me again once they can be removed",
                 kJournalName);
  }
  return all_removed;
}

// Settles the journal `file`, open and locked, which still bears its name.
ExitStatus settle_journal(Platform& platform, JournalFile& file, bool dry_run, Console& console) {
  Result<std::string> bytes = file.read_all();
  if (!bytes.ok()) {
    console.warn(
        "I could not read the journal %s of an earlier run (%s); nothing was read or"
        " changed",
        kJournalName, bytes.error().message.c_str());
    return ExitStatus::kFailed;
  }
  JournalReading reading = read_records(bytes.value());
  EarlierRun earlier = earlier_run_of(reading);
  // A run stopped as it made its journal, before it wrote its start record, made no file.
  bool unbegun = reading.records.empty() && reading.end != JournalReading::End::kDamaged;
  if (unbegun) earlier.done = true;
  if (!unbegun && (!earlier.is_journal || earlier.end == JournalReading::End::kDamaged)) {
    console.warn(
        "%s is here, but it is no journal I can read; nothing was read or changed: look at the"
        " files it names, remove it, then run me again",
        kJournalName);
    return ExitStatus::kFailed;
  }
  if (earlier.commit_begun && !earlier.done) {
    report_commit_found(platform, earlier, console);
    return ExitStatus::kFailed;
  }
  if (!earlier.done && !undo_earlier_run(platform, earlier, dry_run, console))
    return ExitStatus::kFailed;
  if (dry_run) return ExitStatus::kOk;
  if (OsError error = file.remove(); error.failed()) {
    console.warn("I could not remove the journal %s (%s); nothing was read", kJournalName,
                 error.message.c_str());
    return ExitStatus::kFailed;
  }
  return ExitStatus::kOk;
}

}  // namespace

ExitStatus recover_earlier_run(Platform& platform, bool dry_run, Console& console) {
  Result<std::unique_ptr<JournalFile>> opened = platform.open_journal(kJournalName);
  if (!opened.ok()) {
    ErrorKind kind = opened.error().kind;
    if (kind == ErrorKind::kNotFound) return ExitStatus::kOk;
    if (kind == ErrorKind::kLocked) {
      console.warn("another run is working in this folder; nothing was read or changed");
    } else {
      console.warn(
          "I could not open the journal %s of an earlier run (%s); nothing was read or"
          " changed",
          kJournalName, opened.error().message.c_str());
    }
    return ExitStatus::kFailed;
  }
  // A journal no longer named was removed by its run, which is over.
  if (!opened.value()->still_named()) return ExitStatus::kOk;
  return settle_journal(platform, *opened.value(), dry_run, console);
}

}  // namespace peltrak
