// A test double of the platform: it passes every call on to the real platform
// (in a temporary directory), writes each operation that it records to a log, and can be told to
// make chosen operations fail, so tests can assert on the order of operations and
// on what happens when the disk fills, a read breaks or a rename fails. It can also
// hold back the writes of a file, so that they are known to be still under way. Files are
// opened and written by the writers of the write pool too: the calls they make are safe
// to make from several threads.
#ifndef PELTRAK_TESTS_SUPPORT_RECORDING_PLATFORM_H_
#define PELTRAK_TESTS_SUPPORT_RECORDING_PLATFORM_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/forwarding_platform.h"
#include "platform/platform.h"
#include "tests/support/gate.h"
#include "tests/support/memory_streams.h"

namespace peltrak::testing {

class RecordingPlatform : public ForwardingPlatform {
 public:
  RecordingPlatform();

  // What was done, one line each: "open_write NAME", "rename A B", "remove NAME", "run ...".
  std::vector<std::string> log;
  // Everything written to the console, and what of it had been written when a program started.
  std::string console_text;
  std::string console_at_run;
  // Everything written to standard error.
  std::string diagnostics_text;

  // Faults to inject.
  std::map<std::string, OsError> rename_errors;  // by the rename's source name (a '*' as below)
  // A rename to a name failing: those from the `first`-th rename to it on (counted from 1),
  // `count` of them. A '*' as below covers the names that begin with the rest; so a rename to
  // a private name, which the run draws at random, can fail, and the rename that would undo a
  // failed one (to the same name, as a second rename) succeed or fail too.
  struct RenameFault {
    OsError error;
    int first = 1;
    int count = 1;
  };
  std::map<std::string, RenameFault> rename_errors_to;  // by the rename's target name
  // Called before each rename is made or fails, on the thread that asks for it (the commit
  // renames on several): a test looks there at what the run recorded before it.
  std::function<void(const std::string& from, const std::string& to)> before_rename;
  // Bytes a file may take before "disk full"; a name ending in '*' covers every name that
  // begins with the rest of it (".peltrak-*": the private files).
  std::map<std::string, std::size_t> write_room;
  std::map<std::string, OsError> open_errors;      // opening this name fails so (a '*' as above)
  std::map<std::string, OsError> truncate_errors;  // opening it to be emptied fails so (ditto)
  // Names this process may not write, and folders in which it may make no file ("." the
  // current one, others with their separator: "sub/"), as for a user without the permission, or any
  // user on a read-only file system: check_writable says so, and open_write of such a name, or of a
  // new name in such a folder, fails so.
  std::map<std::string, OsError> unwritable;
  // Another program makes this file, with these bytes, just before this process first opens
  // it for writing: a name made meanwhile, after this process found it missing.
  std::map<std::string, std::string> made_meanwhile;
  // Opening such a name (a '*' as above) succeeds the given number of times, then fails so.
  std::map<std::string, std::pair<int, OsError>> open_errors_after;
  // Opening such a name (a '*' as above) fails so the given number of times, then succeeds;
  // an error of kExists leaves a file of another program's under the name refused.
  std::map<std::string, std::pair<int, OsError>> open_errors_first;
  std::map<std::string, std::size_t> read_fails_at;       // byte offset at which reading fails
  std::map<std::string, std::optional<std::string>> env;  // overrides of the environment
  std::set<std::string> device_names;            // names to treat as devices, as Windows treats CON
  std::map<std::string, FileKind> kinds;         // kind_of answers that override the real ones
  std::string standard_input;                    // what open_standard_input reads
  std::map<std::string, OsError> remove_errors;  // removing this name fails so (a '*' as above)
  std::map<std::string, OsError> permission_errors;  // copy_permissions to it fails so (ditto)
  std::optional<OsError> journal_error;              // making the run's journal fails so
  // A record of the journal whose bytes hold this text is not appended but fails so.
  std::map<std::string, OsError> journal_append_errors;
  // The record of a created file's identity, for a name holding this text, fails so: the
  // record that it is about to be created is made.
  std::map<std::string, OsError> journal_identity_errors;
  // Names is_read_only finds protected, as Windows finds a file with the read-only attribute.
  std::set<std::string> read_only;
  // The log line (its start) at which an interruption comes, as SIGINT; from then on every
  // read fails, as the native platform's do.
  std::string interrupt_at;
  int interrupt_at_occurrence = 1;  // which line of that start it is, counted from 1
  // How many created files the run still kept when it ended (handle_interruptions(nullptr)).
  std::size_t created_at_end = 0;
  std::set<std::string> opens_as_device;  // names open_disk_file finds to be no disk file
  int program_status = 0;  // what run_program gives; below 0 it fails: "could not start"
  std::map<std::string, int> program_status_of;     // the same for one program, by its name
  std::map<std::string, std::string> utf8_names;    // names from the log and their UTF-8 form
  std::map<std::string, std::size_t> name_offsets;  // where another system's names would begin
  // Bytes this system's names take for another one, as Windows on code page 1252 takes
  // 0xE4 (a) for 0xC4 (A): name_key maps them so, and a name of the current directory that
  // is missing is the file of an entry whose key is its key, as on a file system that
  // compares names so (exists, kind_of, stamp_of, open_read and open_write reach that entry).
  std::map<char, char> name_folds;
  // The longest name, in bytes, that name_too_long takes. Unset: the real platform judges.
  std::optional<std::size_t> longest_name;
  // Writes held back: the first file opened under such a name takes its bytes at a gate,
  // which opens when the run asks a second time whether the name exists (the first is
  // asked before the file is made), or opens it again. Each open of the name while that
  // file is not yet closed is noted in reopened_while_held.
  std::set<std::string> hold_writes;
  std::vector<std::string> reopened_while_held;
  /// True when a gate of held writes gave up waiting for the run to open it.
  bool held_gate_timed_out() const;

  Result<std::unique_ptr<ByteSource>> open_read(const std::string& path) override;
  Result<std::unique_ptr<ByteSink>> open_write(const std::string& path, OpenMode mode) override;
  OsError check_writable(const std::string& path) override;
  std::unique_ptr<ByteSource> open_standard_input() override;
  FileKind kind_of(const std::string& path) override;
  void limit_new_files_to(const std::string& path) override;
  OsError copy_permissions(const std::string& from, const std::string& to) override;
  void handle_interruptions(UncommittedFiles* files) override {
    if (files) {
      created_ = files;
      note("handle_interruptions");
    } else if (created_) {
      created_at_end = created_->size();
      created_ = nullptr;
    }
  }
  Interruption interruption() override;
  void hold_interruptions() override { note("hold_interruptions"); }
  void release_interruptions() override { note("release_interruptions"); }
  Result<FileStamp> stamp_of(const std::string& path) override;
  // Sizes to report for a file from its n-th stamp on (counted from 1): a log that grows.
  std::map<std::string, std::pair<int, std::uint64_t>> stamp_size_from;
  // True once the interruption came.
  bool interrupted() const { return interrupted_; }
  bool exists(const std::string& path) override;
  // Logged as open_write; a name of `opens_as_device` fails as a device would.
  Result<std::unique_ptr<ByteSink>> open_disk_file(const std::string& path, OpenMode mode) override;
  OsError rename_noreplace(const std::string& from, const std::string& to) override;
  OsError copy_to_new_file(const std::string& from, const std::string& to) override;
  OsError remove_file(const std::string& path) override;
  // Logged as "journal create NAME" and "journal look NAME".
  Result<std::unique_ptr<JournalFile>> create_journal(const std::string& path) override;
  Result<std::unique_ptr<JournalFile>> open_journal(const std::string& path) override;
  std::optional<std::string> get_env(const std::string& name) override;
  Result<int> run_program(const std::string& program,
                          const std::vector<std::string>& args) override;
  bool is_device_name(const std::string& path) const override {
    return device_names.count(path) != 0 || target().is_device_name(path);
  }
  std::size_t name_offset(const std::string& path) const override {
    auto found = name_offsets.find(path);
    return found != name_offsets.end() ? found->second : target().name_offset(path);
  }
  std::optional<std::string> utf8_name_from_log(std::string_view shift_jis) override {
    auto found = utf8_names.find(std::string(shift_jis));
    if (found == utf8_names.end()) return std::nullopt;
    return found->second;
  }
  std::string name_key(std::string_view name) const override;
  bool name_too_long(const std::string& path) override {
    return longest_name ? path.size() > *longest_name : target().name_too_long(path);
  }
  bool is_read_only(const std::string& path) override {
    return read_only.count(path) != 0 || target().is_read_only(path);
  }
  ConsoleSink& console() override { return *console_; }
  ByteSink& diagnostics() override { return *diagnostics_; }

 private:
  // The entry of the current directory that `path` reaches through name_folds: `path` itself
  // when it exists as it is, is in another directory or no entry has its key.
  std::string folded_entry(const std::string& path) const;
  // Logs `line`, and raises the interruption when it is the one asked for.
  void note(std::string line);
  // Why `unwritable` keeps `path` from being written: itself, or a new name in its folder.
  OsError unwritable_refusal(const std::string& path);
  // Makes the file of `made_meanwhile` for `path`, if any, as another program would.
  void make_meanwhile(const std::string& path);
  // The gate for the first open of a held name; at a later one opens its gate, and null.
  std::shared_ptr<Gate> held_gate(const std::string& path);

  // The writers of the write pool open and write files while the pass goes on: the log, the
  // interruption and the held files are shared with them.
  std::mutex log_mutex_;
  std::mutex opens_mutex_;
  std::map<std::string, int> opens_;  // by entry of open_errors_after, the opens it let through
  std::map<std::string, int> first_opens_;  // by entry of open_errors_first, the opens tried
  std::map<std::string, int> renames_to_;   // by entry of rename_errors_to, the renames it saw
  mutable std::mutex held_mutex_;
  std::atomic<bool> interrupted_{false};
  UncommittedFiles* created_ = nullptr;                // the run's, while it runs
  std::map<std::string, int> stamps_;                  // by name, how often it was stamped
  std::map<std::string, std::shared_ptr<Gate>> held_;  // by name, the gate of its held file
  std::map<std::string, int> held_asks_;               // by name, how often its existence was asked
  std::set<std::string> held_opened_;                  // held names opened once already
  std::unique_ptr<StringConsoleSink> console_;
  std::unique_ptr<StringSink> diagnostics_;
};

}  // namespace peltrak::testing

#endif  // PELTRAK_TESTS_SUPPORT_RECORDING_PLATFORM_H_
