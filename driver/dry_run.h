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

/// A platform that passes reads on to `real` and keeps every change to itself.
class DryRunPlatform : public Platform {
 public:
  explicit DryRunPlatform(Platform& real) : real_(real) {}

  /// Writes to standard error the files the run would have written, with their lines, and
  /// the renames and removals it would have made, in order.
  void report(Console& console) const;

  Result<std::unique_ptr<ByteSource>> open_read(const std::string& path) override;
  std::unique_ptr<ByteSource> open_standard_input() override { return real_.open_standard_input(); }
  FileKind kind_of(const std::string& path) override;
  void limit_new_files_to(const std::string&) override {}
  OsError copy_permissions(const std::string& from, const std::string& to) override;
  bool same_contents(const std::string& a, const std::string& b) override;
  Result<std::unique_ptr<ByteSink>> open_write(const std::string& path, OpenMode mode) override;
  Result<std::unique_ptr<ByteSink>> open_disk_file(const std::string& path,
                                                   OpenMode mode) override {
    return open_write(path, mode);  // a device would be refused by the real run
  }
  bool exists(const std::string& path) override;
  OsError check_name(const std::string& path) override { return real_.check_name(path); }
  std::string_view forbidden_name_characters() const override {
    return real_.forbidden_name_characters();
  }
  const LeadBytes* name_lead_bytes() const override { return real_.name_lead_bytes(); }
  std::vector<std::string> path_entries(std::string_view path) const override {
    return real_.path_entries(path);
  }
  std::vector<std::string> fallback_interpreter(const std::string& command) override {
    return real_.fallback_interpreter(command);
  }
  std::optional<std::string> find_entry(const std::string& dir, const std::string& name) override {
    return real_.find_entry(dir, name);
  }
  bool is_regular_file(const std::string& path) override { return real_.is_regular_file(path); }
  bool is_executable_file(const std::string& path) override {
    return real_.is_executable_file(path);
  }
  bool same_file(const std::string& a, const std::string& b) override;
  Result<FileStamp> stamp_of(const std::string& path) override;
  std::string followed_path(const std::string& path) override { return real_.followed_path(path); }
  OsError rename_noreplace(const std::string& from, const std::string& to) override;
  OsError copy_to_new_file(const std::string& from, const std::string& to) override;
  OsError remove_file(const std::string& path) override;
  std::string current_directory() override { return real_.current_directory(); }
  std::optional<std::string> get_env(const std::string& name) override {
    return real_.get_env(name);
  }
  char path_list_separator() const override { return real_.path_list_separator(); }
  std::string join_path(const std::string& dir, const std::string& name) const override {
    return real_.join_path(dir, name);
  }
  Result<int> run_program(const std::string& program,
                          const std::vector<std::string>& args) override;
  std::vector<std::string> program_extensions() override { return real_.program_extensions(); }
  std::string resolved_path(const std::string& path) const override {
    return real_.resolved_path(path);
  }
  std::vector<std::string> default_interpreter(const std::string& command) override {
    return real_.default_interpreter(command);
  }
  bool is_device_name(const std::string& path) const override { return real_.is_device_name(path); }
  std::size_t name_offset(const std::string& path) const override {
    return real_.name_offset(path);
  }
  std::optional<std::string> utf8_name_from_log(std::string_view name) override {
    return real_.utf8_name_from_log(name);
  }
  ConsoleSink& console() override { return real_.console(); }
  ByteSink& diagnostics() override { return real_.diagnostics(); }
  // An interruption ends a dry run as any other, but finds nothing made to remove.
  void handle_interruptions(UncommittedFiles* created) override {
    real_.handle_interruptions(created ? &nothing_made_ : nullptr);
  }
  Interruption interruption() override { return real_.interruption(); }
  void hold_interruptions() override {}
  void release_interruptions() override {}

 private:
  // The key under which a name is kept: the same for names that differ in ASCII case only.
  std::string key_of(const std::string& path) const;
  // The planned file of that name, if the run wrote one.
  const PlannedFile* planned(const std::string& path) const;
  // The real file now under `path`: itself, or the one renamed to it; none when it is gone.
  std::optional<std::string> real_name(const std::string& path) const;

  Platform& real_;
  CreatedFiles nothing_made_;  // what a closed console's handler would remove: none
  std::map<std::string, std::shared_ptr<PlannedFile>> files_;  // written, by key
  std::vector<std::shared_ptr<PlannedFile>> written_;          // the same, in order
  std::set<std::string> gone_;                       // real files renamed or removed, by key
  std::map<std::string, std::string> renamed_from_;  // a real file's new key to its old name
  std::vector<std::string> steps_;  // what the run would have done to real files, in order
};

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_DRY_RUN_H_
