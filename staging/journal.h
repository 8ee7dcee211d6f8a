// The journal of a run: `.peltrak-journal` in the current directory, which lists every file
// the run creates, so that the next run can remove them when this one was killed (SIGKILL, a
// closed console) before it could remove them itself.
//
// The journal is made, exclusively and locked, when the run is about to create its first
// file. Before each file is created a record names it (by its absolute path); after it is
// created a second record gives its identity (device and inode; volume serial and file
// index). A record marks the start of the commit and lists its renames; another marks the
// end of the run, just before the journal is removed. Every record is framed (a kind, a
// length, the bytes, a checksum), so that a name may hold any byte and a last record cut
// short, or a damaged one, ends the reading without being taken for anything; each is
// written with one write() at the end of the file. Nothing is flushed to disk: the journal
// serves a killed process, whose writes the system keeps, not a power cut.
//
// The format and its reading are plain functions of bytes; Journal writes the records of a
// run through the platform, from any thread.
#ifndef PELTRAK_STAGING_JOURNAL_H_
#define PELTRAK_STAGING_JOURNAL_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace peltrak {

/// The journal's name in the current directory: no pattern of ish names (`*.i*`) and no name
/// a run searches for can take it.
inline constexpr char kJournalName[] = ".peltrak-journal";

/// What tells one file from every other: device and inode, or volume serial and file index.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// What a rename of the commit does.
enum class StepKind : char {
  kNewText,    // a new text's private file takes its file's name
  kRemainder,  // the work file takes the log's name
  kBackup,     // the log takes its backup name (before the remainder takes its own)
};

/// One rename of the commit: `from` takes the name `to`.
struct CommitStep {
  StepKind kind = StepKind::kNewText;
  std::string from;
  std::string to;
  std::optional<FileIdentity> identity;  // of `from`, when no record of its making gives it
  bool operator==(const CommitStep&) const = default;
};

/// The kinds of record, as their first byte.
enum class RecordKind : char {
  kStart = 'S',     // the first record: the journal's time of change when it was made
  kCreating = 'c',  // `path` is about to be created
  kCreated = 'i',   // `path` was created and is `identity`
  kCommit = 'C',    // the commit begins, with `steps`
  kDone = 'D',      // the run is over; the journal is about to be removed
};

/// A record of the journal.
struct JournalRecord {
  RecordKind kind = RecordKind::kDone;
  std::string path;               // kCreating, kCreated
  FileIdentity identity;          // kCreated
  std::int64_t time = 0;          // kStart
  std::vector<CommitStep> steps;  // kCommit
  bool operator==(const JournalRecord&) const = default;
};

/// The bytes of `record`, framed.
std::string encode_record(const JournalRecord& record);

/// The records that `bytes` holds whole, in order, and how the reading ended.
struct JournalReading {
  enum class End {
    kWhole,     // every byte was read as a record
    kCutShort,  // the last record is incomplete: the writer stopped in it
    kDamaged,   // a record's checksum or contents is wrong; the records after it are not read
  };
  std::vector<JournalRecord> records;
  End end = End::kWhole;
};

/// Reads the records of a journal's bytes.
JournalReading read_records(std::string_view bytes);

/// What a journal says of the run that wrote it.
struct EarlierRun {
  bool is_journal = false;  // it begins with a start record
  std::int64_t started = 0;
  std::vector<std::string> listed;  // each file it was about to create, once, in order
  std::unordered_map<std::string, FileIdentity> made;  // those it created, by name
  bool commit_begun = false;
  std::vector<CommitStep> steps;  // the commit's renames
  bool done = false;              // it ended and was about to remove the journal
  JournalReading::End end = JournalReading::End::kWhole;
};

/// Sums the records of a journal up.
EarlierRun earlier_run_of(const JournalReading& reading);

/// The journal a run writes. Safe to call from several threads: the records are appended
/// one at a time. After its first failure the journal takes no more records, and every later
/// call fails as well: a record lost would leave a file the next run can not account for.
class Journal {
 public:
  /// A journal under `path` (kJournalName), made on the first call of creating().
  Journal(Platform& platform, std::string path = kJournalName)
      : platform_(platform), path_(std::move(path)) {}
  /// Removes the journal, as finish() does, when the run did not.
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  /// Records that `path` is about to be created, making the journal first when there is none
  /// yet; the error when that could not be done, and the file must then not be made.
  OsError creating(const std::string& path);
  /// Records the identity of `path`, which was just created; the error when it is not recorded.
  OsError created(const std::string& path);
  /// Records that the commit begins, with its renames; nothing when no journal was made.
  OsError commit_begins(const std::vector<CommitStep>& steps);
  /// Ends the journal: a last record, then its name removed while it is still locked, then
  /// it is closed. Nothing when no journal was made.
  OsError finish();

 private:
  // Under the lock: `path` as an absolute path.
  std::string absolute(const std::string& path) const;
  // Under the lock: makes the journal and writes its start record.
  OsError open_locked();
  // Under the lock: appends `record`, or fails for good.
  OsError append_locked(const JournalRecord& record);

  Platform& platform_;
  std::string path_;
  std::string directory_;  // the current directory, known once the journal is made
  std::mutex mutex_;
  std::unique_ptr<JournalFile> file_;
  OsError broken_;  // the first failure; kept
};

}  // namespace peltrak

#endif  // PELTRAK_STAGING_JOURNAL_H_
