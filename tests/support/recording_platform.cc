// The recording, fault-injecting platform; see recording_platform.h.
#include "tests/support/recording_platform.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace peltrak::testing {

namespace {

// The fault for `path`: its own, or one whose key ends in '*' and begins as `path` does.
template <typename Faults>
auto fault_for(Faults& faults, const std::string& path) {
  // An entry under the exact name wins over a pattern. Without either the end of `faults` comes
  // back, so callers compare the result with the end of the same map.
  auto fault = faults.find(path);
  if (fault != faults.end()) return fault;
  // The pattern ".peltrak-*" is cut to ".peltrak-" and matched against the start of `path`; a lone
  // "*" covers every name. When several patterns fit, the first in the map's key order is taken.
  return std::find_if(faults.begin(), faults.end(), [&path](const auto& entry) {
    return entry.first.ends_with('*') &&
           path.starts_with(std::string_view(entry.first).substr(0, entry.first.size() - 1));
  });
}

// Passes bytes on until its room is used up, then fails as a full disk does.
class FillingSink : public ByteSink {
 public:
  FillingSink(std::unique_ptr<ByteSink> real, std::size_t room)
      : real_(std::move(real)), room_(room) {}
  OsError write(const char* data, std::size_t size) override {
    // The failure sticks: once the room has run out, no later write reaches the real file, however
    // small it is.
    if (error_.failed()) return error_;
    // With room for 10 bytes, a write of 6 leaves 4, and a second write of 6 passes on 4 bytes and
    // fails. A write that fills the room exactly still succeeds.
    if (size > room_) {
      (void)real_->write(data, room_);  // the part that fits; the failure is this write's
      room_ = 0;
      error_ = OsError{ErrorKind::kNoSpace, "No space left on device"};
      return error_;
    }
    room_ -= size;
    return real_->write(data, size);
  }
  // The real sink is closed even after a failed write, and the earlier failure is reported ahead
  // of whatever closing gave.
  OsError close() override {
    OsError closed = real_->close();
    return error_.failed() ? error_ : closed;
  }

 private:
  std::unique_ptr<ByteSink> real_;
  std::size_t room_;
  OsError error_;
};

// Passes bytes on until an offset, then fails as a damaged disk does.
class BreakingSource : public ByteSource {
 public:
  BreakingSource(std::unique_ptr<ByteSource> real, std::size_t fail_at)
      : real_(std::move(real)), left_(fail_at) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    if (left_ == 0) return OsError{ErrorKind::kOther, "Input/output error"};
    // The request is cut to the bytes left, so the failure falls exactly at the offset: with
    // `fail_at` 10 and a buffer of 8, full reads give 8 bytes, then 2, then the error. Only bytes
    // delivered count, so a file shorter than the offset never reaches the failure.
    Result<std::size_t> got = real_->read(buffer, size < left_ ? size : left_);
    if (got.ok()) left_ -= got.value();
    return got;
  }

 private:
  std::unique_ptr<ByteSource> real_;
  std::size_t left_;
};

// Fails every read once the platform's interruption has come, as a native source does.
class InterruptibleSource : public ByteSource {
 public:
  // Keeps a reference to the platform, which must outlive every source it hands out.
  InterruptibleSource(std::unique_ptr<ByteSource> real, const RecordingPlatform& platform)
      : real_(std::move(real)), platform_(platform) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    // Asked anew at each read, so a source opened before the interruption fails from its next read
    // on.
    if (platform_.interrupted()) return OsError{ErrorKind::kOther, "interrupted"};
    return real_->read(buffer, size);
  }

 private:
  std::unique_ptr<ByteSource> real_;
  const RecordingPlatform& platform_;
};

// The run's journal, whose appends of the records that hold one of `errors`' texts fail, and
// of the identity records (their kind 'i' first) that hold one of `identity_errors`' texts.
class FaultyJournal : public JournalFile {
 public:
  // The fault maps are kept by reference: they must outlive the journal, and entries added to them
  // later still count.
  FaultyJournal(std::unique_ptr<JournalFile> file, const std::map<std::string, OsError>& errors,
                const std::map<std::string, OsError>& identity_errors)
      : file_(std::move(file)), errors_(errors), identity_errors_(identity_errors) {}
  // A refused record is not passed on even in part, so the real journal keeps what it held before.
  // An empty text is found in every record.
  OsError append(std::string_view bytes) override {
    for (const auto& [text, error] : errors_)
      if (bytes.find(text) != std::string_view::npos) return error;
    for (const auto& [text, error] : identity_errors_)
      if (bytes.starts_with('i') && bytes.find(text) != std::string_view::npos) return error;
    return file_->append(bytes);
  }
  Result<std::string> read_all() override { return file_->read_all(); }
  bool still_named() override { return file_->still_named(); }
  OsError remove() override { return file_->remove(); }

 private:
  std::unique_ptr<JournalFile> file_;
  const std::map<std::string, OsError>& errors_;
  const std::map<std::string, OsError>& identity_errors_;
};

}  // namespace

// The sinks append straight to the public strings, so a test can read the output so far at any
// point of the run.
RecordingPlatform::RecordingPlatform()
    : ForwardingPlatform(make_native_platform()),
      console_(std::make_unique<StringConsoleSink>(&console_text)),
      diagnostics_(std::make_unique<StringSink>(&diagnostics_text)) {}

std::string RecordingPlatform::name_key(std::string_view name) const {
  std::string folded(name);
  // Each byte is mapped once, without chaining: if a maps to b and b to c, an a becomes b. The
  // real platform then makes its key from the mapped name.
  for (char& c : folded)
    if (auto fold = name_folds.find(c); fold != name_folds.end()) c = fold->second;
  return target().name_key(folded);
}

std::string RecordingPlatform::folded_entry(const std::string& path) const {
  // An entry with exactly this name wins over one that only shares its key.
  if (name_folds.empty() || path.find('/') != std::string::npos || target().exists(path))
    return path;
  std::error_code error;
  // If the directory cannot be opened, the error code keeps this from throwing, the loop has no
  // entries and `path` comes back unchanged.
  for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
    std::string name = entry.path().filename().string();
    if (name_key(name) == name_key(path)) return name;
  }
  return path;
}

Result<std::unique_ptr<ByteSource>> RecordingPlatform::open_read(const std::string& path) {
  // Noted before any fault is looked up, so the log shows refused attempts too.
  note("open_read " + path);
  if (auto refused = open_errors.find(path); refused != open_errors.end()) return refused->second;
  Result<std::unique_ptr<ByteSource>> source = target().open_read(folded_entry(path));
  if (!source.ok()) return source;
  auto fault = read_fails_at.find(path);
  if (fault != read_fails_at.end())
    source = std::make_unique<BreakingSource>(std::move(source.value()), fault->second);
  // The interruption check is the outermost layer: it comes before an injected read failure and
  // uses up none of that one's bytes.
  return std::make_unique<InterruptibleSource>(std::move(source.value()), *this);
}

Result<std::unique_ptr<ByteSink>> RecordingPlatform::open_write(const std::string& path,
                                                                OpenMode mode) {
  // Indexed by the numeric value of `OpenMode`, so the order of these words must follow that of
  // the enumerators.
  static const char* const kModes[] = {"truncate", "append", "exclusive", "rewrite"};
  note(std::string("open_write ") + kModes[static_cast<int>(mode)] + " " + path);
  // Asked before the faults, so even an open that is then refused counts as the first, and a
  // second open releases the held writes before anything else can fail it.
  std::shared_ptr<Gate> gate = held_gate(path);
  if (auto refused = fault_for(open_errors, path); refused != open_errors.end())
    return refused->second;
  if (auto refused = fault_for(truncate_errors, path);
      mode == OpenMode::kTruncate && refused != truncate_errors.end())
    return refused->second;
  if (OsError refused = unwritable_refusal(path); refused.failed()) return refused;
  // Comes after the refusals above, which thus leave the other program's file unmade, and before
  // the real open, so that an exclusive open meets that file.
  make_meanwhile(path);
  // The count belongs to the entry, so all names under one pattern share it. With a number of 2,
  // the opens counted 0 and 1 go on and the third fails.
  if (auto later = fault_for(open_errors_after, path); later != open_errors_after.end()) {
    std::lock_guard<std::mutex> lock(opens_mutex_);
    if (opens_[later->first]++ >= later->second.first) return later->second.second;
  }
  // The reverse of the case above: with a number of 2, the first two tries fail and the third goes
  // on to the real open.
  if (auto first = fault_for(open_errors_first, path); first != open_errors_first.end()) {
    std::lock_guard<std::mutex> lock(opens_mutex_);
    if (first_opens_[first->first]++ < first->second.first) {
      // Taken: by another program's file, which is there from now on.
      if (first->second.second.kind == ErrorKind::kExists)
        std::ofstream(path, std::ios::binary) << "another program's " << path;
      return first->second.second;
    }
  }
  Result<std::unique_ptr<ByteSink>> sink = target().open_write(folded_entry(path), mode);
  if (!sink.ok()) return sink;
  auto fault = fault_for(write_room, path);
  if (fault != write_room.end())
    sink = std::make_unique<FillingSink>(std::move(sink.value()), fault->second);
  if (gate) sink = std::make_unique<GatedSink>(std::move(sink.value()), std::move(gate));
  return sink;
}

OsError RecordingPlatform::unwritable_refusal(const std::string& path) {
  if (unwritable.empty()) return {};
  // An entry for the name itself refuses it whether or not the file exists.
  if (auto found = unwritable.find(path); found != unwritable.end()) return found->second;
  // A folder's entry bars only new names, so a file already there can still be written.
  if (target().exists(path)) return {};
  std::size_t at = target().name_offset(path);
  // The separator stays in the folder's name: for "sub/x" the name begins at 4, which gives
  // "sub/". A bare "x" gives ".".
  std::string folder = at == 0 ? "." : path.substr(0, at);
  auto found = unwritable.find(folder);
  return found == unwritable.end() ? OsError{} : found->second;
}

OsError RecordingPlatform::check_writable(const std::string& path) {
  if (OsError refused = unwritable_refusal(path); refused.failed()) return refused;
  return target().check_writable(path);
}

// Makes the file `path` as another program would, past this platform, once.
void RecordingPlatform::make_meanwhile(const std::string& path) {
  std::lock_guard<std::mutex> lock(opens_mutex_);
  auto found = made_meanwhile.find(path);
  if (found == made_meanwhile.end()) return;
  std::ofstream(path, std::ios::binary) << found->second;
  // Erased once made, so a later open does not write the other program's bytes again.
  made_meanwhile.erase(found);
}

std::shared_ptr<Gate> RecordingPlatform::held_gate(const std::string& path) {
  if (hold_writes.count(path) == 0) return nullptr;
  std::lock_guard<std::mutex> lock(held_mutex_);
  // A reference to the map's slot, so a gate made here is the one that `exists` and later opens
  // find. `exists` may have made it already.
  std::shared_ptr<Gate>& gate = held_[path];
  if (!gate) gate = std::make_shared<Gate>();
  // True only for the first open of the name, whose caller puts the gate around the new sink.
  // Later opens fall through and release it.
  if (held_opened_.insert(path).second) return gate;
  // Judged before the system's open, which may itself wait for the writes under way.
  if (!gate->closed()) reopened_while_held.push_back(path);
  gate->open();
  return nullptr;
}

bool RecordingPlatform::exists(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(held_mutex_);
    // Only held names are counted. The lock ends with this block, so the real lookup below runs
    // without it.
    if (hold_writes.count(path) != 0 && ++held_asks_[path] >= 2) {
      if (!held_[path]) held_[path] = std::make_shared<Gate>();
      held_[path]->open();
    }
  }
  return target().exists(folded_entry(path));
}

bool RecordingPlatform::held_gate_timed_out() const {
  std::lock_guard<std::mutex> lock(held_mutex_);
  for (const auto& [name, gate] : held_)
    if (gate && gate->timed_out()) return true;
  return false;
}

Result<std::unique_ptr<ByteSink>> RecordingPlatform::open_disk_file(const std::string& path,
                                                                    OpenMode mode) {
  // Other names go through `open_write`, which logs the open itself; noting it here as well would
  // give two lines for one open.
  if (opens_as_device.count(path) == 0) return open_write(path, mode);
  static const char* const kModes[] = {"truncate", "append", "exclusive", "rewrite"};
  note(std::string("open_write ") + kModes[static_cast<int>(mode)] + " " + path);
  return OsError{ErrorKind::kInvalidName, "it names a device"};
}

OsError RecordingPlatform::rename_noreplace(const std::string& from, const std::string& to) {
  note("rename " + from + " " + to);
  // Called with none of the platform's locks held, and before the faults, so it also sees renames
  // that are about to fail.
  if (before_rename) before_rename(from, to);
  // A rename refused by its source name is not counted among the renames to its target.
  auto fault = fault_for(rename_errors, from);
  if (fault != rename_errors.end()) return fault->second;
  if (auto to_fault = fault_for(rename_errors_to, to); to_fault != rename_errors_to.end()) {
    std::lock_guard<std::mutex> lock(opens_mutex_);  // the commit renames on several threads
    const RenameFault& f = to_fault->second;
    // Failed renames count too. With `first` 2 and `count` 1, the first rename passes, the second
    // fails and the third passes.
    int nth = ++renames_to_[to_fault->first];
    if (nth >= f.first && nth < f.first + f.count) return f.error;
  }
  return target().rename_noreplace(from, to);
}

OsError RecordingPlatform::copy_to_new_file(const std::string& from, const std::string& to) {
  note("copy " + from + " " + to);
  return target().copy_to_new_file(from, to);
}

OsError RecordingPlatform::remove_file(const std::string& path) {
  note("remove " + path);
  if (auto fault = fault_for(remove_errors, path); fault != remove_errors.end())
    return fault->second;
  return target().remove_file(path);
}

Result<std::unique_ptr<JournalFile>> RecordingPlatform::create_journal(const std::string& path) {
  note("journal create " + path);
  if (journal_error) return *journal_error;
  Result<std::unique_ptr<JournalFile>> made = target().create_journal(path);
  // The wrapper is chosen when the journal is created, so at least one of the two maps must have
  // an entry by then.
  if (!made.ok() || (journal_append_errors.empty() && journal_identity_errors.empty())) return made;
  return std::unique_ptr<JournalFile>(std::make_unique<FaultyJournal>(
      std::move(made.value()), journal_append_errors, journal_identity_errors));
}

Result<std::unique_ptr<JournalFile>> RecordingPlatform::open_journal(const std::string& path) {
  note("journal look " + path);
  return target().open_journal(path);
}

std::unique_ptr<ByteSource> RecordingPlatform::open_standard_input() {
  note("open_standard_input");
  // The source only views `standard_input`, so that string must stay unchanged while it is being
  // read.
  return std::make_unique<MemorySource>(standard_input);
}

FileKind RecordingPlatform::kind_of(const std::string& path) {
  if (auto found = kinds.find(path); found != kinds.end()) return found->second;
  return target().kind_of(folded_entry(path));
}

void RecordingPlatform::limit_new_files_to(const std::string& path) {
  note("limit_new_files_to " + path);
  target().limit_new_files_to(path);
}

OsError RecordingPlatform::copy_permissions(const std::string& from, const std::string& to) {
  note("copy_permissions " + from + " " + to);
  if (auto fault = fault_for(permission_errors, to); fault != permission_errors.end())
    return fault->second;
  return target().copy_permissions(from, to);
}

void RecordingPlatform::note(std::string line) {
  std::lock_guard<std::mutex> lock(log_mutex_);
  // With an occurrence of 2, the first matching line lowers it to 1 and the second to 0, which
  // raises the interruption. That line is still logged and its operation goes on.
  if (!interrupt_at.empty() && line.starts_with(interrupt_at) && --interrupt_at_occurrence == 0)
    interrupted_ = true;
  log.push_back(std::move(line));
}

Interruption RecordingPlatform::interruption() {
  if (!interrupted_) return {};
  return {2, "SIGINT"};
}

Result<FileStamp> RecordingPlatform::stamp_of(const std::string& path) {
  note("stamp " + path);
  Result<FileStamp> stamp = target().stamp_of(folded_entry(path));
  std::lock_guard<std::mutex> lock(opens_mutex_);  // the writers stamp the files they make
  // Failed stamps count too. With {3, 500}, the first two stamps give the real size and those from
  // the third on give 500; the other fields stay real.
  int count = ++stamps_[path];
  auto grown = stamp_size_from.find(path);
  if (stamp.ok() && grown != stamp_size_from.end() && count >= grown->second.first)
    stamp.value().size = grown->second.second;
  return stamp;
}

std::optional<std::string> RecordingPlatform::get_env(const std::string& name) {
  auto found = env.find(name);
  // An entry without a value hides the real variable, which then reads as unset.
  if (found != env.end()) return found->second;
  return target().get_env(name);
}

Result<int> RecordingPlatform::run_program(const std::string& program,
                                           const std::vector<std::string>& args) {
  std::string line = "run " + program;
  // The brackets keep the arguments apart, so one with a space differs from two: "run p [a b]"
  // against "run p [a] [b]".
  for (const std::string& arg : args) line += " [" + arg + "]";
  note(line);
  // Overwritten at each run, so it shows the console as it was when the latest program was asked
  // for.
  console_at_run = console_text;
  auto own = program_status_of.find(program);
  // No process is started: the status comes from the program's own entry, or else from the general
  // one.
  int status = own != program_status_of.end() ? own->second : program_status;
  if (status < 0) return OsError{ErrorKind::kNotFound, "No such file or directory"};
  return status;
}

}  // namespace peltrak::testing
