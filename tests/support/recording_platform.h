// A test double of the platform: it passes every call on to the real platform
// (in a temporary directory), writes each operation to a log, and can be told to
// make chosen operations fail, so tests can assert on the order of operations and
// on what happens when the disk fills, a read breaks or a rename fails. It can also
// hold back the writes of a file, so that they are known to be still under way.
#ifndef PELTRAK_TESTS_SUPPORT_RECORDING_PLATFORM_H_
#define PELTRAK_TESTS_SUPPORT_RECORDING_PLATFORM_H_

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/memory_streams.h"
#include "platform/platform.h"
#include "tests/support/gate.h"

namespace peltrak::testing {

class RecordingPlatform : public Platform {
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
  std::map<std::string, OsError> rename_errors;      // by the rename's source name
  std::map<std::string, std::size_t> write_room;     // bytes a file may take before "disk full"
  std::map<std::string, OsError> open_errors;        // opening this name (read or write) fails so
  std::map<std::string, std::size_t> read_fails_at;  // byte offset at which reading fails
  std::map<std::string, std::optional<std::string>> env;  // overrides of the environment
  std::set<std::string> device_names;  // names to treat as devices, as Windows treats CON
  int program_status = 0;              // what run_program returns; -1 means "could not start"
  // Writes held back: the first file opened under such a name takes its bytes at a gate,
  // which opens once the run has asked this many times whether the name exists since it
  // opened it, or, noted in reopened_while_held, when the run opens the name again.
  std::map<std::string, int> hold_writes_until_asked;
  std::vector<std::string> reopened_while_held;
  /// True when a gate of held writes gave up waiting for the run to open it.
  bool held_gate_timed_out() const;

  std::unique_ptr<ByteSource> open_read(const std::string& path, OsError* error) override;
  std::unique_ptr<ByteSink> open_write(const std::string& path, OpenMode mode,
                                       OsError* error) override;
  bool exists(const std::string& path) override;
  std::optional<std::string> find_entry(const std::string& dir, const std::string& name) override {
    return real_->find_entry(dir, name);
  }
  bool is_regular_file(const std::string& path) override { return real_->is_regular_file(path); }
  bool is_executable_file(const std::string& path) override {
    return real_->is_executable_file(path);
  }
  bool same_file(const std::string& a, const std::string& b) override {
    return real_->same_file(a, b);
  }
  OsError rename_noreplace(const std::string& from, const std::string& to) override;
  OsError copy_to_new_file(const std::string& from, const std::string& to) override;
  OsError remove_file(const std::string& path) override;
  std::string current_directory() override { return real_->current_directory(); }
  std::optional<std::string> get_env(const std::string& name) override;
  char path_list_separator() const override { return real_->path_list_separator(); }
  std::string join_path(const std::string& dir, const std::string& name) const override {
    return real_->join_path(dir, name);
  }
  int run_program(const std::string& program, const std::vector<std::string>& args,
                  OsError* error) override;
  std::vector<std::string> default_interpreter(const std::string& command) override {
    return real_->default_interpreter(command);
  }
  bool is_device_name(const std::string& path) const override {
    return device_names.count(path) != 0 || real_->is_device_name(path);
  }
  std::size_t name_offset(const std::string& path) const override {
    return real_->name_offset(path);
  }
  ConsoleSink& console() override { return *console_; }
  ByteSink& diagnostics() override { return *diagnostics_; }

 private:
  // The gate of a file whose writes are held, and how often its name was asked about.
  struct HeldWrites {
    std::shared_ptr<Gate> gate;
    int asked = 0;
  };
  std::unique_ptr<ByteSink> hold_writes(const std::string& path, std::unique_ptr<ByteSink> sink);

  std::map<std::string, HeldWrites> held_;
  std::unique_ptr<Platform> real_;
  std::unique_ptr<StringConsoleSink> console_;
  std::unique_ptr<StringSink> diagnostics_;
};

}  // namespace peltrak::testing

#endif  // PELTRAK_TESTS_SUPPORT_RECORDING_PLATFORM_H_
