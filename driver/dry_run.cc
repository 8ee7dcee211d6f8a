// The dry run; see dry_run.h.
//
// A name is known by its directory part and its last component in the form the system
// compares it in (Platform::name_key: on Windows its characters without regard to case),
// so that two names the real run would take for one file are one file here too. Whether a
// write would fail is judged only where it can be without a change: a name the system says
// no file can have (on Windows a character it forbids, or a length beyond its limit), a
// directory of that name, a missing directory on the way, a file this process may not
// write, or a folder in which it may make no file (its permission, a read-only file
// system), so that a refusal the real run meets before it reads (the work file, the second
// name) is the dry run's too. Failures a real write would meet later (a full disk) are not
// seen.
#include "driver/dry_run.h"

#include "names/names.h"

namespace peltrak {

void PlannedFile::add(const char* data, std::size_t size) {
  bytes += size;
  for (std::size_t i = 0; i < size; ++i) {
    lines += data[i] == '\n';
    digest = (digest ^ static_cast<unsigned char>(data[i])) * 1099511628211u;
  }
}

namespace {

// Counts what the run writes into a planned file.
class PlannedSink : public ByteSink {
 public:
  explicit PlannedSink(std::shared_ptr<PlannedFile> file) : file_(std::move(file)) {}
  OsError write(const char* data, std::size_t size) override {
    file_->add(data, size);
    return {};
  }
  OsError close() override { return {}; }

 private:
  std::shared_ptr<PlannedFile> file_;
};

// The digest and size of a real file, as PlannedFile counts them; nothing when unreadable.
std::optional<PlannedFile> measure(Platform& platform, const std::string& path) {
  Result<std::unique_ptr<ByteSource>> source = platform.open_read(path);
  if (!source.ok()) return std::nullopt;
  PlannedFile file;
  char block[64 * 1024];
  for (;;) {
    Result<std::size_t> got = source.value()->read(block, sizeof block);
    if (!got.ok()) return std::nullopt;
    if (got.value() == 0) break;
    file.add(block, got.value());
  }
  return file;
}

}  // namespace

std::string DryRunPlatform::key_of(const std::string& path) const {
  std::size_t at = real_.name_offset(path);
  return path.substr(0, at) + real_.name_key(std::string_view(path).substr(at));
}

const PlannedFile* DryRunPlatform::planned(const std::string& path) const {
  auto found = files_.find(key_of(path));
  return found == files_.end() ? nullptr : found->second.get();
}

std::optional<std::string> DryRunPlatform::real_name(const std::string& path) const {
  std::string key = key_of(path);
  if (auto renamed = renamed_from_.find(key); renamed != renamed_from_.end())
    return renamed->second;
  if (gone_.count(key) != 0) return std::nullopt;
  return path;
}

Result<std::unique_ptr<ByteSource>> DryRunPlatform::open_read(const std::string& path) {
  std::optional<std::string> real = planned(path) ? std::nullopt : real_name(path);
  if (!real) return OsError{ErrorKind::kNotFound, "No such file or directory"};
  return real_.open_read(*real);
}

FileKind DryRunPlatform::kind_of(const std::string& path) {
  if (planned(path)) return FileKind::kRegular;
  std::optional<std::string> real = real_name(path);
  return real ? real_.kind_of(*real) : FileKind::kMissing;
}

bool DryRunPlatform::exists(const std::string& path) {
  if (planned(path)) return true;
  std::optional<std::string> real = real_name(path);
  return real && real_.exists(*real);
}

bool DryRunPlatform::same_file(const std::string& a, const std::string& b) {
  if (planned(a) || planned(b)) return key_of(a) == key_of(b);
  std::optional<std::string> real_a = real_name(a), real_b = real_name(b);
  if (!real_a || !real_b) return key_of(a) == key_of(b);
  return real_.same_file(*real_a, *real_b);
}

// A file the run would make is its own, and writable; a real one is as the system tells it.
bool DryRunPlatform::is_read_only(const std::string& path) {
  if (planned(path)) return false;
  std::optional<std::string> real = real_name(path);
  return real && real_.is_read_only(*real);
}

// A planned file is one of its own; a real one is as the system tells it. A planned name
// that differs from `path` in case only, while `path` names a real file, is another file
// on a system that tells case apart.
Result<FileStamp> DryRunPlatform::stamp_of(const std::string& path) {
  const PlannedFile* file = planned(path);
  if (file && file->name != path && real_name(path) && real_.stamp_of(path).ok()) file = nullptr;
  if (file) {
    FileStamp stamp;
    stamp.device = ~std::uint64_t{0};
    stamp.file = reinterpret_cast<std::uintptr_t>(file);
    stamp.size = file->bytes;
    return stamp;
  }
  std::optional<std::string> real = real_name(path);
  if (!real) return OsError{ErrorKind::kNotFound, "No such file or directory"};
  return real_.stamp_of(*real);
}

bool DryRunPlatform::same_contents(const std::string& a, const std::string& b) {
  auto contents = [this](const std::string& path) -> std::optional<PlannedFile> {
    if (const PlannedFile* file = planned(path)) return *file;
    std::optional<std::string> real = real_name(path);
    return real ? measure(real_, *real) : std::nullopt;
  };
  std::optional<PlannedFile> fa = contents(a), fb = contents(b);
  return fa && fb && fa->bytes == fb->bytes && fa->digest == fb->digest;
}

OsError DryRunPlatform::folder_refusal(const std::string& path) {
  std::size_t at = real_.name_offset(path);
  std::string folder = at == 0 ? "." : path.substr(0, at);
  auto known = folder_refusals_.find(folder);
  if (known == folder_refusals_.end())
    known = folder_refusals_.emplace(folder, real_.check_writable(folder)).first;
  return known->second;
}

// Each check in the order a real open meets it: a name no file can have, a taken name for an
// exclusive open, a directory, a missing folder, then the permission to write.
OsError DryRunPlatform::write_refusal(const std::string& path, OpenMode mode) {
  if (OsError invalid = real_.check_name(path); invalid.failed()) return invalid;
  FileKind kind = kind_of(path);
  if (mode == OpenMode::kExclusive && exists(path))
    return OsError{ErrorKind::kExists, "File exists"};
  if (kind == FileKind::kDirectory) return OsError{ErrorKind::kIsDirectory, "Is a directory"};
  std::size_t at = real_.name_offset(path);
  if (at != 0 && real_.kind_of(path.substr(0, at)) != FileKind::kDirectory)
    return OsError{ErrorKind::kNotFound, "No such file or directory"};
  if (planned(path)) return {};  // made by this run, which may write it again
  if (real_.is_device_name(path)) return real_.check_writable(path);  // CON with no console
  std::optional<std::string> real = real_name(path);
  if (real && real_.exists(*real)) return real_.check_writable(*real);
  // Checks of what a real run meets as it makes its first file, or a protected one, belong
  // here too: the same answer then reaches the dry run.
  return folder_refusal(path);
}

Result<std::unique_ptr<ByteSink>> DryRunPlatform::open_write(const std::string& path,
                                                             OpenMode mode) {
  if (OsError refusal = write_refusal(path, mode); refusal.failed()) return refusal;
  auto file = std::make_shared<PlannedFile>();
  file->name = path;
  std::shared_ptr<PlannedFile>& slot = files_[key_of(path)];
  if (slot) slot->removed = true;  // emptied again: the later writing is what stays
  slot = file;
  written_.push_back(file);
  return std::make_unique<PlannedSink>(file);
}

OsError DryRunPlatform::rename_noreplace(const std::string& from, const std::string& to) {
  if (!exists(from)) return OsError{ErrorKind::kNotFound, "No such file or directory"};
  if (exists(to)) return OsError{ErrorKind::kExists, "File exists"};
  std::string from_key = key_of(from), to_key = key_of(to);
  if (auto file = files_.find(from_key); file != files_.end()) {
    file->second->name = to;
    files_[to_key] = file->second;
    files_.erase(file);
    return {};
  }
  std::string original = *real_name(from);
  renamed_from_.erase(from_key);
  gone_.insert(from_key);
  renamed_from_[to_key] = original;
  steps_.push_back("would rename " + original + " to " + to);
  return {};
}

OsError DryRunPlatform::copy_to_new_file(const std::string& from, const std::string& to) {
  if (exists(to)) return OsError{ErrorKind::kExists, "File exists"};
  auto file = std::make_shared<PlannedFile>();
  if (const PlannedFile* source = planned(from)) {
    *file = *source;
  } else if (std::optional<std::string> real = real_name(from)) {
    std::optional<PlannedFile> measured = measure(real_, *real);
    if (!measured) return OsError{ErrorKind::kNotFound, "No such file or directory"};
    *file = *measured;
  }
  file->name = to;
  files_[key_of(to)] = file;
  written_.push_back(file);
  return {};
}

OsError DryRunPlatform::copy_permissions(const std::string& from, const std::string& to) {
  if (!exists(from) || !exists(to))
    return OsError{ErrorKind::kNotFound, "No such file or directory"};
  return {};
}

OsError DryRunPlatform::remove_file(const std::string& path) {
  std::string key = key_of(path);
  if (auto file = files_.find(key); file != files_.end()) {
    file->second->removed = true;
    files_.erase(file);
    return {};
  }
  std::optional<std::string> real = real_name(path);
  if (!real || !real_.exists(*real))
    return OsError{ErrorKind::kNotFound, "No such file or directory"};
  renamed_from_.erase(key);
  gone_.insert(key);
  steps_.push_back("would remove " + *real);
  return {};
}

Result<int> DryRunPlatform::run_program(const std::string& program,
                                        const std::vector<std::string>& args) {
  std::string line = "would run " + program;
  for (const std::string& arg : args) line += " " + arg;
  steps_.push_back(line);
  return 0;
}

void DryRunPlatform::report(Console& console) const {
  for (const std::shared_ptr<PlannedFile>& file : written_) {
    if (file->removed) continue;
    console.warn("dry run: would write %s (%llu lines)", file->name.c_str(),
                 static_cast<unsigned long long>(file->lines));
  }
  for (const std::string& step : steps_) console.warn("dry run: %s", step.c_str());
  console.warn("dry run: nothing was changed");
}

}  // namespace peltrak
