// The journal of a run; see journal.h.
//
// A record is its kind (one byte), the length of its contents (four bytes, least significant
// first), the contents, and an FNV-1a checksum of all the bytes before it (four bytes). The
// start record's contents begin with a fixed text, so that a file of this name that no run
// wrote is not taken for a journal. Numbers are eight bytes, names a length and their bytes;
// a commit step begins with a byte of flags: its kind above the lowest bit, which is set when
// an identity follows.
#include "staging/journal.h"

#include <set>

namespace peltrak {

namespace {

constexpr std::string_view kMagic = "peltrak journal 1";
constexpr std::size_t kFrameBytes = 1 + 4 + 4;  // kind, length, checksum

// Appends `value` in `bytes` bytes, least significant first.
void put_number(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Appends a name: its length and its bytes.
void put_name(std::string& out, std::string_view name) {
  put_number(out, name.size(), 4);
  out.append(name);
}

// The FNV-1a checksum of `bytes`.
std::uint32_t checksum(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

// Reads what put_number and put_name wrote from the front of `in`; false when it is too short.
struct Reader {
  std::string_view in;
  bool number(std::uint64_t* value, int bytes) {
    if (in.size() < static_cast<std::size_t>(bytes)) return false;
    *value = 0;
    for (int i = 0; i < bytes; ++i)
      *value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    in.remove_prefix(bytes);
    return true;
  }
  bool name(std::string* out) {
    std::uint64_t size = 0;
    if (!number(&size, 4) || in.size() < size) return false;
    out->assign(in.substr(0, size));
    in.remove_prefix(size);
    return true;
  }
  bool identity(FileIdentity* id) { return number(&id->device, 8) && number(&id->file, 8); }
};

// The contents of `record`, as its kind has them.
std::string contents_of(const JournalRecord& record) {
  std::string out;
  switch (record.kind) {
    case RecordKind::kStart:
      out.append(kMagic);
      put_number(out, static_cast<std::uint64_t>(record.time), 8);
      break;
    case RecordKind::kCreated:
      put_number(out, record.identity.device, 8);
      put_number(out, record.identity.file, 8);
      [[fallthrough]];
    case RecordKind::kCreating:
      out.append(record.path);
      break;
    case RecordKind::kCommit:
      put_number(out, record.steps.size(), 4);
      for (const CommitStep& step : record.steps) {
        out.push_back(
            static_cast<char>((step.identity ? 1 : 0) | static_cast<int>(step.kind) << 1));
        if (step.identity) {
          put_number(out, step.identity->device, 8);
          put_number(out, step.identity->file, 8);
        }
        put_name(out, step.from);
        put_name(out, step.to);
      }
      break;
    case RecordKind::kDone:
      break;
  }
  return out;
}

// The steps of a commit record's contents; false when they are not well formed.
bool read_steps(Reader in, std::vector<CommitStep>* steps) {
  std::uint64_t count = 0;
  if (!in.number(&count, 4)) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    CommitStep step;
    std::uint64_t flags = 0;
    if (!in.number(&flags, 1) || flags >> 1 > static_cast<int>(StepKind::kBackup)) return false;
    step.kind = static_cast<StepKind>(flags >> 1);
    if ((flags & 1) != 0 && !in.identity(&step.identity.emplace())) return false;
    if (!in.name(&step.from) || !in.name(&step.to)) return false;
    steps->push_back(std::move(step));
  }
  return in.in.empty();
}

// The record of kind `kind` with `contents`; false when they are no such record's.
bool read_contents(char kind, std::string_view contents, JournalRecord* record) {
  Reader in{contents};
  record->kind = static_cast<RecordKind>(kind);
  switch (record->kind) {
    case RecordKind::kStart: {
      std::uint64_t time = 0;
      if (!contents.starts_with(kMagic)) return false;
      in.in.remove_prefix(kMagic.size());
      if (!in.number(&time, 8) || !in.in.empty()) return false;
      record->time = static_cast<std::int64_t>(time);
      return true;
    }
    case RecordKind::kCreated:
      if (!in.identity(&record->identity)) return false;
      [[fallthrough]];
    case RecordKind::kCreating:
      record->path.assign(in.in);
      return !record->path.empty();
    case RecordKind::kCommit:
      return read_steps(in, &record->steps);
    case RecordKind::kDone:
      return contents.empty();
  }
  return false;
}

// A record of `kind`, of `path` when it names one.
JournalRecord record_of(RecordKind kind, std::string path = {}) {
  JournalRecord record;
  record.kind = kind;
  record.path = std::move(path);
  return record;
}

}  // namespace

std::string encode_record(const JournalRecord& record) {
  std::string contents = contents_of(record);
  std::string out;
  out.reserve(kFrameBytes + contents.size());
  out.push_back(static_cast<char>(record.kind));
  put_number(out, contents.size(), 4);
  out.append(contents);
  put_number(out, checksum(out), 4);
  return out;
}

JournalReading read_records(std::string_view bytes) {
  JournalReading reading;
  while (!bytes.empty()) {
    Reader frame{bytes.substr(1)};
    std::uint64_t size = 0, sum = 0;
    if (!frame.number(&size, 4) || frame.in.size() < size + 4) {
      reading.end = JournalReading::End::kCutShort;
      return reading;
    }
    std::string_view framed = bytes.substr(0, 5 + size);
    Reader tail{bytes.substr(5 + size)};
    (void)tail.number(&sum, 4);
    JournalRecord record;
    if (sum != checksum(framed) || !read_contents(bytes[0], framed.substr(5), &record)) {
      reading.end = JournalReading::End::kDamaged;
      return reading;
    }
    reading.records.push_back(std::move(record));
    bytes.remove_prefix(kFrameBytes + size);
  }
  return reading;
}

EarlierRun earlier_run_of(const JournalReading& reading) {
  EarlierRun run;
  run.end = reading.end;
  const std::vector<JournalRecord>& records = reading.records;
  if (records.empty() || records.front().kind != RecordKind::kStart) return run;
  run.is_journal = true;
  run.started = records.front().time;
  std::set<std::string> seen;
  for (const JournalRecord& record : records) {
    if (record.kind == RecordKind::kCreating && seen.insert(record.path).second)
      run.listed.push_back(record.path);
    if (record.kind == RecordKind::kCreated) run.made[record.path] = record.identity;
    if (record.kind == RecordKind::kCommit) {
      run.commit_begun = true;
      run.steps = record.steps;
    }
    if (record.kind == RecordKind::kDone) run.done = true;
  }
  return run;
}

Journal::~Journal() {
  (void)finish();
}

OsError Journal::creating(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!file_ && !broken_.failed()) broken_ = open_locked();
  return append_locked(record_of(RecordKind::kCreating, absolute(path)));
}

OsError Journal::created(const std::string& path) {
  Result<FileStamp> stamp = platform_.stamp_of(path);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stamp.ok() && !broken_.failed()) broken_ = stamp.error();
  JournalRecord record = record_of(RecordKind::kCreated, absolute(path));
  record.identity = {stamp.value().device, stamp.value().file};
  return append_locked(record);
}

OsError Journal::commit_begins(const std::vector<CommitStep>& steps) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!file_ && !broken_.failed()) return {};
  JournalRecord record = record_of(RecordKind::kCommit);
  record.steps = steps;
  for (CommitStep& step : record.steps) {
    step.from = absolute(step.from);
    step.to = absolute(step.to);
  }
  return append_locked(record);
}

// The name goes while the lock is held: a run that opened the journal meanwhile finds it no
// longer named, and takes it for the finished run's that it is.
OsError Journal::finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!file_) return {};
  if (!broken_.failed()) (void)file_->append(encode_record(record_of(RecordKind::kDone)));
  OsError error = file_->remove();
  file_.reset();
  broken_ = OsError{ErrorKind::kOther, "the run is over"};
  return error;
}

// Under the lock. A path is absolute when it begins with a separator, or (on Windows) with a
// drive.
std::string Journal::absolute(const std::string& path) const {
  bool drive = platform_.path_list_separator() == ';' && path.size() > 1 && path[1] == ':';
  if (path.empty() || path[0] == '/' || path[0] == '\\' || drive) return path;
  if (directory_.empty()) return path;  // only before the journal is made
  return platform_.join_path(directory_, path);
}

OsError Journal::open_locked() {
  directory_ = platform_.current_directory();
  Result<std::unique_ptr<JournalFile>> made = platform_.create_journal(path_);
  ErrorKind kind = made.error().kind;
  if (kind == ErrorKind::kExists || kind == ErrorKind::kLocked)
    return OsError{ErrorKind::kLocked, "another run is working in this folder"};
  if (!made.ok())
    return OsError{kind, "its journal " + path_ + " could not be made: " + made.error().message};
  file_ = std::move(made.value());
  // The time of change as the file system keeps it, as it keeps the files' own.
  Result<FileStamp> stamp = platform_.stamp_of(path_);
  JournalRecord start = record_of(RecordKind::kStart);
  start.time = stamp.ok() ? stamp.value().modified : 0;
  return file_->append(encode_record(start));
}

OsError Journal::append_locked(const JournalRecord& record) {
  if (broken_.failed()) return broken_;
  broken_ = file_->append(encode_record(record));
  return broken_;
}

}  // namespace peltrak
