// Platforms built on another one: a wrapper overrides only the calls it changes, and
// every other call goes on to the platform it wraps.
//
// ForwardingPlatform passes on every call. ReadForwardingPlatform passes on only the calls
// that change nothing on disk and start nothing: every call that creates, writes, renames,
// copies or removes a file, sets what a new file may be, starts a program, or lets an
// interruption's handler remove files stays pure virtual there, so that a class built on it
// (the dry run) must say what each of them does, and the compiler refuses one it forgets.
// Every such call is declared pure virtual in Platform, and only ForwardingPlatform passes
// it on.
//
// warn_as_typed is not passed on: it stays Platform's, a write to diagnostics(), so that a
// wrapper that takes standard error over gets its warnings there too.
#ifndef PELTRAK_PLATFORM_FORWARDING_PLATFORM_H_
#define PELTRAK_PLATFORM_FORWARDING_PLATFORM_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace peltrak {

/// A platform that passes every call that changes nothing on disk on to another one; each
/// call that does is left to the class built on it.
class ReadForwardingPlatform : public Platform {
 public:
  /// Passes calls on to `target`, which must outlive it.
  explicit ReadForwardingPlatform(Platform& target) : target_(target) {}
  /// Passes calls on to `target`, which it keeps.
  explicit ReadForwardingPlatform(std::unique_ptr<Platform> target)
      : owned_(std::move(target)), target_(*owned_) {}

  Result<std::unique_ptr<ByteSource>> open_read(const std::string& path) override {
    return target_.open_read(path);
  }
  std::unique_ptr<ByteSource> open_standard_input() override {
    return target_.open_standard_input();
  }
  FileKind kind_of(const std::string& path) override { return target_.kind_of(path); }
  bool same_contents(const std::string& a, const std::string& b) override {
    return target_.same_contents(a, b);
  }
  OsError check_name(const std::string& path) override { return target_.check_name(path); }
  OsError check_writable(const std::string& path) override {
    return target_.check_writable(path);
  }
  bool name_too_long(const std::string& path) override { return target_.name_too_long(path); }
  std::string_view forbidden_name_characters() const override {
    return target_.forbidden_name_characters();
  }
  const LeadBytes* name_lead_bytes() const override { return target_.name_lead_bytes(); }
  std::string name_key(std::string_view name) const override { return target_.name_key(name); }
  bool exists(const std::string& path) override { return target_.exists(path); }
  std::optional<std::string> find_entry(const std::string& dir, const std::string& name) override {
    return target_.find_entry(dir, name);
  }
  bool is_read_only(const std::string& path) override { return target_.is_read_only(path); }
  bool is_regular_file(const std::string& path) override { return target_.is_regular_file(path); }
  bool is_executable_file(const std::string& path) override {
    return target_.is_executable_file(path);
  }
  bool same_file(const std::string& a, const std::string& b) override {
    return target_.same_file(a, b);
  }
  Result<FileStamp> stamp_of(const std::string& path) override { return target_.stamp_of(path); }
  std::string followed_path(const std::string& path) override {
    return target_.followed_path(path);
  }
  std::string current_directory() override { return target_.current_directory(); }
  std::optional<std::string> get_env(const std::string& name) override {
    return target_.get_env(name);
  }
  char path_list_separator() const override { return target_.path_list_separator(); }
  std::string join_path(const std::string& dir, const std::string& name) const override {
    return target_.join_path(dir, name);
  }
  std::vector<std::string> program_extensions() override { return target_.program_extensions(); }
  std::vector<std::string> default_interpreter(const std::string& command) override {
    return target_.default_interpreter(command);
  }
  bool is_device_name(const std::string& path) const override {
    return target_.is_device_name(path);
  }
  std::size_t name_offset(const std::string& path) const override {
    return target_.name_offset(path);
  }
  std::optional<std::string> utf8_name_from_log(std::string_view shift_jis) override {
    return target_.utf8_name_from_log(shift_jis);
  }
  std::string resolved_path(const std::string& path) const override {
    return target_.resolved_path(path);
  }
  std::vector<std::string> path_entries(std::string_view path) const override {
    return target_.path_entries(path);
  }
  std::vector<std::string> fallback_interpreter(const std::string& command) override {
    return target_.fallback_interpreter(command);
  }
  ConsoleSink& console() override { return target_.console(); }
  ByteSink& diagnostics() override { return target_.diagnostics(); }
  Result<std::unique_ptr<JournalFile>> open_journal(const std::string& path) override {
    return target_.open_journal(path);
  }
  Interruption interruption() override { return target_.interruption(); }
  void hold_interruptions() override { target_.hold_interruptions(); }
  void release_interruptions() override { target_.release_interruptions(); }

 protected:
  /// The platform the calls go on to.
  Platform& target() const { return target_; }

 private:
  std::unique_ptr<Platform> owned_;  // the target, when this platform keeps it
  Platform& target_;
};

/// A platform that passes every call on to another one.
class ForwardingPlatform : public ReadForwardingPlatform {
 public:
  using ReadForwardingPlatform::ReadForwardingPlatform;

  void limit_new_files_to(const std::string& path) override { target().limit_new_files_to(path); }
  OsError copy_permissions(const std::string& from, const std::string& to) override {
    return target().copy_permissions(from, to);
  }
  Result<std::unique_ptr<ByteSink>> open_write(const std::string& path, OpenMode mode) override {
    return target().open_write(path, mode);
  }
  Result<std::unique_ptr<ByteSink>> open_disk_file(const std::string& path,
                                                   OpenMode mode) override {
    return target().open_disk_file(path, mode);
  }
  OsError rename_noreplace(const std::string& from, const std::string& to) override {
    return target().rename_noreplace(from, to);
  }
  OsError copy_to_new_file(const std::string& from, const std::string& to) override {
    return target().copy_to_new_file(from, to);
  }
  OsError remove_file(const std::string& path) override { return target().remove_file(path); }
  Result<std::unique_ptr<JournalFile>> create_journal(const std::string& path) override {
    return target().create_journal(path);
  }
  Result<int> run_program(const std::string& program,
                          const std::vector<std::string>& args) override {
    return target().run_program(program, args);
  }
  void handle_interruptions(UncommittedFiles* created) override {
    target().handle_interruptions(created);
  }
};

}  // namespace peltrak

#endif  // PELTRAK_PLATFORM_FORWARDING_PLATFORM_H_
