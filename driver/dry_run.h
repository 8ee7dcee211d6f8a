// The dry run: the whole run over a platform that reads the real file system but changes
// nothing. Files the run would create or write are kept as names with a count of their
// lines and a digest of their bytes; renames and removals change only this view of the
// folder; no program is started. The run cannot tell it from a real one, so its console
// report is a real run's, byte for byte, and report() then says what the run would
// have done.
#ifndef PELTRAK_DRIVER_DRY_RUN_H_
#define PELTRAK_DRIVER_DRY_RUN_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/forwarding_platform.h"
#include "platform/platform.h"
#include "staging/created_files.h"
#include "text/console.h"

namespace peltrak {

/// A file the dry run would have written: its bytes are counted, not kept.
struct PlannedFile {
  std::string name;  // as it would be named at the end
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;                       // line feeds
  std::uint64_t digest = 14695981039346656037u;  // FNV-1a of the bytes
  bool removed = false;

  /// Counts `size` more bytes.
  void add(const char* data, std::size_t size);
};

/// A platform that passes reads on to `real` and keeps every change to itself. It decides
/// every call that changes anything on disk or starts a program: its base leaves each of them
/// to it.
class DryRunPlatform : public ReadForwardingPlatform {
 public:
  explicit DryRunPlatform(Platform& real) : ReadForwardingPlatform(real), real_(real) {}

  /// Writes to standard error the files the run would have written, with their lines, and
  /// the renames and removals it would have made, in order.
  void report(Console& console) const;

  // What the run would read: the real files, as this run's changes would have left them.
  Result<std::unique_ptr<ByteSource>> open_read(const std::string& path) override;
  FileKind kind_of(const std::string& path) override;
  bool same_contents(const std::string& a, const std::string& b) override;
  bool exists(const std::string& path) override;
  bool same_file(const std::string& a, const std::string& b) override;
  bool is_read_only(const std::string& path) override;
  Result<FileStamp> stamp_of(const std::string& path) override;

  // What the run would change: kept here, and nothing on disk.
  void limit_new_files_to(const std::string&) override {}
  OsError copy_permissions(const std::string& from, const std::string& to) override;
  Result<std::unique_ptr<ByteSink>> open_write(const std::string& path, OpenMode mode) override;
  Result<std::unique_ptr<ByteSink>> open_disk_file(const std::string& path,
                                                   OpenMode mode) override {
    return open_write(path, mode);  // a device would be refused by the real run
  }
  OsError rename_noreplace(const std::string& from, const std::string& to) override;
  OsError copy_to_new_file(const std::string& from, const std::string& to) override;
  OsError remove_file(const std::string& path) override;
  // A dry run makes no file, and so keeps no journal.
  Result<std::unique_ptr<JournalFile>> create_journal(const std::string&) override {
    return OsError{ErrorKind::kOther, "a dry run keeps no journal"};
  }
  Result<int> run_program(const std::string& program,
                          const std::vector<std::string>& args) override;
  // An interruption ends a dry run as any other, but finds nothing made to remove.
  void handle_interruptions(UncommittedFiles* created) override {
    real_.handle_interruptions(created ? &nothing_made_ : nullptr);
  }
  void hold_interruptions() override {}
  void release_interruptions() override {}

 private:
  // The key under which a name is kept: the same for names the system takes for one file.
  std::string key_of(const std::string& path) const;
  // The planned file of that name, if the run wrote one.
  const PlannedFile* planned(const std::string& path) const;
  // The real file now under `path`: itself, or the one renamed to it; none when it is gone.
  std::optional<std::string> real_name(const std::string& path) const;
  // Why a real open of `path` for writing as `mode` says would fail before a byte is written,
  // asked without making or opening anything; no error when it would open. The one place
  // where the dry run foresees the refusals of a real open.
  OsError write_refusal(const std::string& path, OpenMode mode);
  // Why no new file could be made in the folder of `path`, asked once per folder.
  OsError folder_refusal(const std::string& path);

  Platform& real_;
  CreatedFiles nothing_made_;  // what a closed console's handler would remove: none
  std::map<std::string, std::shared_ptr<PlannedFile>> files_;  // written, by key
  std::vector<std::shared_ptr<PlannedFile>> written_;          // the same, in order
  std::set<std::string> gone_;                       // real files renamed or removed, by key
  std::map<std::string, std::string> renamed_from_;  // a real file's new key to its old name
  std::vector<std::string> steps_;  // what the run would have done to real files, in order
  std::map<std::string, OsError> folder_refusals_;  // by folder, why no file can be made there
};

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_DRY_RUN_H_
