// The platform on Linux and other POSIX systems.
//
// Files are plain descriptors with no translation (text_stream.cc does that). A
// rename that never replaces is renameat2 with RENAME_NOREPLACE where the system has
// it (Linux); elsewhere, and on a Linux file system that does not support the flag,
// it is a hard link under the new name, which fails on a taken one, and an unlink
// of the old name.
// Names are compared as MS-DOS compares them, without regard to ASCII case: a
// case-folded listing of the directory answers first, read once per run and kept up
// to date as this process creates, renames and deletes files, so that a run that
// tests thousands of names does not rescan a large directory or make a system call
// for each one. A name the listing lacks is missing: testing it with lstat would take
// the folder's lock, for which the writers' creations wait, and on ext4 that cost more
// than the creations themselves. A name another process makes there meanwhile is so
// not seen, and never harmed: a file made under a name the listing lacks is made
// exclusively, and fails as taken. Where the listing may lack names (a folder that
// could not be read whole, or one that this process changed through another path), a
// missing name is tested with lstat, and the miss remembered until this process next
// changes a folder. Likewise the files of the last few names compared are kept, so
// that comparing each ish name with the target and the remainder costs one stat. All
// of this is the one cache of the program, NameCache; the layers above keep no
// answers of their own. The listing packs its names into one string with a table of
// offsets, a few bytes per name, so that it stays small in a directory of many
// thousand files. Under a UTF-8 locale the names that come from the log, which are
// Shift-JIS, are converted to UTF-8 (with iconv), so that the files carry names the
// system can show. An interruption only raises a flag, which every read looks at: the
// run removes what it made itself, at its next step.
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "names/names.h"
#include "platform/platform.h"

extern char** environ;

namespace peltrak {
namespace {

// The error of the last failed call, from errno.
OsError error_from_errno(int err) {
  ErrorKind kind = ErrorKind::kOther;
  switch (err) {
    case ENOENT:
      kind = ErrorKind::kNotFound;
      break;
    case EEXIST:
      kind = ErrorKind::kExists;
      break;
    case EISDIR:
      kind = ErrorKind::kIsDirectory;
      break;
    case EXDEV:
      kind = ErrorKind::kCrossDevice;
      break;
    case ENOSPC:
    case EDQUOT:
      kind = ErrorKind::kNoSpace;
      break;
    default:
      break;
  }
  return OsError{kind, std::strerror(err)};
}

// The signal of the first interruption, 0 until one comes: all the handler does is raise it.
// An atomic free of locks, which a handler may set: the writers of the write pool read it too.
std::atomic<int> interrupting_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  ~FdSource() override { ::close(fd_); }
  // After an interruption every read fails, and one that waits comes back: the run then
  // acts on the interruption.
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    for (;;) {
      if (interrupting_signal != 0) return OsError{ErrorKind::kOther, "interrupted"};
      ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return error_from_errno(errno);
    }
  }

 private:
  int fd_;
};

// Writes all bytes to a descriptor, retrying short writes.
bool write_all(int fd, const char* data, std::size_t size, OsError* error) {
  while (size != 0) {
    ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      *error = error_from_errno(errno);
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// A file open for writing. With `cut_at_close` the file was opened over its old bytes
// (OpenMode::kRewrite), and the close cuts it to the bytes written through this sink, so
// that no old byte is left behind, even after a failed write.
class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd, bool cut_at_close = false) : fd_(fd), cut_at_close_(cut_at_close) {}
  ~FdSink() override {
    if (fd_ >= 0) ::close(fd_);
  }
  // After a failure the later writes are skipped, as a C stream's would be.
  OsError write(const char* data, std::size_t size) override {
    if (error_.failed() || !write_all(fd_, data, size, &error_)) return error_;
    written_ += size;
    return {};
  }
  OsError close() override {
    int fd = fd_;
    fd_ = -1;
    if (cut_at_close_ && ::ftruncate(fd, static_cast<off_t>(written_)) != 0 && !error_.failed())
      error_ = error_from_errno(errno);
    if (::close(fd) != 0 && !error_.failed()) error_ = error_from_errno(errno);
    return error_;
  }

 private:
  int fd_;
  bool cut_at_close_;
  std::uint64_t written_ = 0;  // bytes written whole; a failed write's part is cut off
  OsError error_;
};

// True when the locale's character set (LC_ALL, LC_CTYPE or LANG) is UTF-8.
bool locale_is_utf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

// Standard output or standard error, written a message at a time. A write that fails is
// no reason to skip the next one, which may get through; the first failure is kept.
class StandardSink : public ByteSink {
 public:
  explicit StandardSink(int fd) : fd_(fd) {}
  OsError write(const char* data, std::size_t size) override {
    OsError error;
    if (!write_all(fd_, data, size, &error) && !error_.failed()) error_ = error;
    return error;
  }
  OsError close() override { return error_; }

 private:
  int fd_;
  OsError error_;
};

// The console: standard output, with the log's texts in UTF-8 under a UTF-8 locale.
class StdoutSink : public ConsoleSink {
 public:
  explicit StdoutSink(bool utf8) : utf8_(utf8) {}
  OsError write(const char* data, std::size_t size) override { return out_.write(data, size); }
  OsError write_localized(std::string_view shift_jis, std::string_view utf8) override {
    std::string_view text = utf8_ ? utf8 : shift_jis;
    return write(text.data(), text.size());
  }
  OsError close() override { return out_.close(); }

 private:
  bool utf8_ = false;
  StandardSink out_{1};
};

// Names from the log, which are Shift-JIS, converted to UTF-8 for a system whose locale
// names files in UTF-8. The converter is opened on first use and kept: a name is converted
// once per posting, and most names are plain ASCII, which needs no conversion. CP932 (or its
// other name, WINDOWS-31J) is the Shift-JIS of the MS-DOS logs, whose 0x5C is the backslash;
// glibc's SHIFT_JIS reads a lone 0x5C as the yen sign, so it is not used.
class ShiftJisNames {
 public:
  explicit ShiftJisNames(bool wanted) : wanted_(wanted) {}
  ~ShiftJisNames() {
    if (opened()) ::iconv_close(cd_);
  }
  ShiftJisNames(const ShiftJisNames&) = delete;
  ShiftJisNames& operator=(const ShiftJisNames&) = delete;

  /// The name in UTF-8, or nothing when it stays as its bytes (see Platform).
  std::optional<std::string> to_utf8(std::string_view name) {
    if (!wanted_ || is_ascii(name) || !open()) return std::nullopt;
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // the initial state
    std::string out(name.size() * 3, '\0');            // a Shift-JIS byte gives at most 3 of UTF-8
    char* in = const_cast<char*>(name.data());
    std::size_t in_left = name.size();
    char* put = out.data();
    std::size_t out_left = out.size();
    if (::iconv(cd_, &in, &in_left, &put, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0)
      return std::nullopt;  // invalid or cut short: the whole name keeps its bytes
    out.resize(out.size() - out_left);
    return out;
  }

 private:
  bool opened() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Opens the converter once; false when this system has none.
  bool open() {
    if (!tried_) {
      tried_ = true;
      cd_ = ::iconv_open("UTF-8", "CP932");
      if (!opened()) cd_ = ::iconv_open("UTF-8", "WINDOWS-31J");
    }
    return opened();
  }

  static bool is_ascii(std::string_view name) {
    for (char c : name)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
  }

  bool wanted_;
  bool tried_ = false;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// The directory part of a path ("." when there is none) and its last component.
void split_path(const std::string& path, std::string* dir, std::string* name) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir->assign(1, '.');
    name->assign(path);
  } else {
    dir->assign(path, 0, slash == 0 ? 1 : slash);
    name->assign(path, slash + 1, std::string::npos);
  }
}

// A file as stat tells it apart from every other: its device and inode.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

// The files of the last few names asked about, so that the pass, which compares every ish
// name that exists with the target and the remainder, stats each name once and those two
// once per run. Only names that exist are kept, and what this process does to a name keeps
// its file (a truncation keeps the inode, a new file takes a name that was free) except a
// rename or a removal, which forget them all. Another process may change what a name
// denotes meanwhile, as it may between any test and the open that follows it.
class FileIds {
 public:
  /// The file `path` denotes, following symbolic links; false when it cannot be examined.
  bool find(const std::string& path, FileId* id) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (entries_[i].path == path) {
        *id = entries_[i].id;
        std::rotate(entries_.begin(), entries_.begin() + i, entries_.begin() + i + 1);
        return true;
      }
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    *id = FileId{st.st_dev, st.st_ino};
    if (count_ < entries_.size()) ++count_;
    // The least recently asked one makes room at the front.
    std::rotate(entries_.begin(), entries_.begin() + count_ - 1, entries_.begin() + count_);
    entries_[0] = Entry{path, *id};
    return true;
  }
  /// Forgets every name.
  void clear() { count_ = 0; }

 private:
  struct Entry {
    std::string path;
    FileId id;
  };
  std::array<Entry, 4> entries_;  // the most recently asked first
  std::size_t count_ = 0;
};

// The last few paths tested with lstat and not found, so that the pass, which asks about a
// new name two or three times before it creates it, tests it once.
class RecentMisses {
 public:
  /// True when `path` is one of them.
  bool holds(const std::string& path) const {
    return std::find(paths_.begin(), paths_.begin() + count_, path) != paths_.begin() + count_;
  }
  /// Adds `path`, in place of the oldest one when they are all taken.
  void add(const std::string& path) {
    paths_[next_] = path;
    next_ = (next_ + 1) % paths_.size();
    if (count_ < paths_.size()) ++count_;
  }
  /// Forgets every path.
  void clear() { count_ = next_ = 0; }

 private:
  std::array<std::string, 4> paths_;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
};

// Everything the platform remembers of the file system, in one place: the case-folded
// listing of each folder asked about, read once and kept up to date as this process makes,
// renames and removes files; the names lately tested and not found; the files of the last
// names compared. A name a complete listing lacks is missing, with no system call (see the
// top of this file). A listing that may lack names, because its folder could not be read
// whole or this process made a file in it through another path (a folder may go by more
// than one), has its misses tested with lstat, and a miss is remembered until this process
// next changes a folder. The writers of the write pool make files while the pass asks about
// names, so every question and every change holds the cache's lock; an lstat runs outside
// it, so that the writers never wait for it.
class NameCache {
 public:
  /// True when a file or directory `path` exists, its name compared without regard to case.
  /// A miss of a listing that may lack names is tested, and remembered unless this process
  /// changed a folder while it was tested.
  bool exists(const std::string& path) {
    std::string dir, name;
    split_path(path, &dir, &name);
    std::uint64_t asked_at = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const Listing& listing = listing_of(dir);
      if (listing.names.find(name) >= 0) return true;
      if (listing.complete || misses_.holds(path)) return false;
      asked_at = changes_;
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (changes_ == asked_at) misses_.add(path);
    return false;
  }
  /// The name that `dir` ("." for the current one) held equal to `name` without regard to
  /// case, as it was made; nothing when it held none.
  std::optional<std::string> listed_name(const std::string& dir, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    const FoldedIndex& listing = listing_of(dir).names;
    std::int64_t found = listing.find(name);
    if (found < 0) return std::nullopt;
    return std::string(listing.name(static_cast<std::uint32_t>(found)));
  }
  /// The file `path` denotes, following symbolic links; false when it cannot be examined.
  bool identity_of(const std::string& path, FileId* id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return identities_.find(path, id);
  }
  /// True when exists() takes `path` for missing without testing it: a file made under it
  /// must then be made exclusively, since another process may have made it meanwhile.
  bool missing_by_listing(const std::string& path) {
    std::string dir, name;
    split_path(path, &dir, &name);
    std::lock_guard<std::mutex> lock(mutex_);
    const Listing& listing = listing_of(dir);
    return listing.complete && listing.names.find(name) < 0;
  }
  /// Forgets every name tested and not found: when this process failed to make a file,
  /// perhaps because another process made that name since it was tested.
  void forget_misses() {
    std::lock_guard<std::mutex> lock(mutex_);
    forget_every_miss();
  }
  /// Adds a name this process made, or found taken, to its folder's listing, when that is
  /// held; the other listings may hold the same folder and so may lack it from now on.
  /// Forgets every miss.
  void note_created(const std::string& path);
  /// Forgets what a rename of `a` to `b`, or a removal (`a` and `b` alike), may change: the
  /// listings of their folders, every file identity and every miss.
  void forget_names(const std::string& a, const std::string& b);
  /// Forgets everything: another program may have changed any folder.
  void forget_all() {
    std::lock_guard<std::mutex> lock(mutex_);
    listings_.clear();
    forget_every_miss();
    identities_.clear();
  }

 private:
  // Forgets every miss, and those being tested; called with the lock held.
  void forget_every_miss() {
    misses_.clear();
    ++changes_;
  }
  // A folder's names, and whether they are all of them.
  struct Listing {
    FoldedIndex names;
    bool complete = false;  // read whole, and changed by this process only through this path
  };
  // The listing of `dir`, read on first use; called with the lock held.
  const Listing& listing_of(const std::string& dir);

  std::mutex mutex_;
  std::unordered_map<std::string, Listing> listings_;  // by folder, as its paths give it
  RecentMisses misses_;
  std::uint64_t changes_ = 0;  // how many times every miss was forgotten
  FileIds identities_;
};

const NameCache::Listing& NameCache::listing_of(const std::string& dir) {
  auto found = listings_.find(dir);
  if (found != listings_.end()) return found->second;
  Listing& listing = listings_[dir];
  // Closed however the reading ends: a name that finds no memory leaves the listing
  // incomplete, and so not trusted.
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), &::closedir);
  if (d) {
    for (;;) {
      errno = 0;  // readdir tells its end from a failure only by errno
      const dirent* entry = ::readdir(d.get());
      if (!entry) break;
      listing.names.insert(entry->d_name);
    }
    listing.complete = errno == 0;
  }
  return listing;
}

void NameCache::note_created(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string dir, name;
  split_path(path, &dir, &name);
  forget_every_miss();
  for (auto& [listed_dir, listing] : listings_) {
    if (listed_dir == dir) listing.names.insert(name);
    listing.complete = listing.complete && listed_dir == dir;
  }
}

// A rename or a removal may give any name another file, so every identity goes.
void NameCache::forget_names(const std::string& a, const std::string& b) {
  std::lock_guard<std::mutex> lock(mutex_);
  identities_.clear();
  forget_every_miss();
  std::string dir, name;
  split_path(a, &dir, &name);
  listings_.erase(dir);
  split_path(b, &dir, &name);
  listings_.erase(dir);
}

// The thread that runs the pass. A signal delivered to another one (a writer of the write
// pool) is passed on to it, so that a read that waits for a pipe comes back.
pthread_t pass_thread;

// The signals that interrupt a run.
sigset_t interrupting_signals() {
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, SIGINT);
  ::sigaddset(&set, SIGTERM);
  ::sigaddset(&set, SIGHUP);
  ::sigaddset(&set, SIGQUIT);
  return set;
}

// Raises the flag the run acts on at its next step; nothing else is safe in a handler.
extern "C" void on_interrupt(int signal) {
  int none = 0;
  interrupting_signal.compare_exchange_strong(none, signal);
  if (!::pthread_equal(::pthread_self(), pass_thread)) ::pthread_kill(pass_thread, signal);
}

// The journal of a run: a descriptor open for appending, not inherited, with its flock held
// until it is closed. Its name is `path`, in a folder whose listing `names` keeps.
class FdJournal : public JournalFile {
 public:
  FdJournal(int fd, std::string path, NameCache& names)
      : fd_(fd), path_(std::move(path)), names_(names) {}
  ~FdJournal() override { ::close(fd_); }
  // A signal that comes before a byte is written only makes the write start again.
  OsError append(std::string_view bytes) override {
    for (;;) {
      ssize_t put = ::write(fd_, bytes.data(), bytes.size());
      if (put == static_cast<ssize_t>(bytes.size())) return {};
      if (put < 0 && errno == EINTR) continue;
      return put < 0 ? error_from_errno(errno) : OsError{ErrorKind::kNoSpace, "short write"};
    }
  }
  Result<std::string> read_all() override {
    std::string bytes;
    char block[64 * 1024];
    for (off_t at = 0;;) {
      ssize_t got = ::pread(fd_, block, sizeof block, at);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return error_from_errno(errno);
      if (got == 0) return bytes;
      bytes.append(block, static_cast<std::size_t>(got));
      at += got;
    }
  }
  bool still_named() override {
    struct stat open, named;
    return ::fstat(fd_, &open) == 0 && ::stat(path_.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
  }
  OsError remove() override {
    names_.forget_names(path_, path_);
    if (::unlink(path_.c_str()) != 0) return error_from_errno(errno);
    return {};
  }

  /// Takes the lock, without waiting; kLocked when another process holds it.
  OsError lock() {
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) return OsError{ErrorKind::kLocked, "another process holds it"};
      return error_from_errno(errno);
    }
    return {};
  }

 private:
  int fd_;
  std::string path_;
  NameCache& names_;
};

class PosixPlatform : public Platform {
 public:
  Result<std::unique_ptr<ByteSource>> open_read(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error_from_errno(errno);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return error_from_errno(EISDIR);
    }
    return std::make_unique<FdSource>(fd);
  }

  std::unique_ptr<ByteSource> open_standard_input() override {
    int fd = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    return std::make_unique<FdSource>(fd);
  }

  FileKind kind_of(const std::string& path) override {
    struct stat st;
    // Only a name that is not there is missing: any other failure is no answer.
    if (::stat(path.c_str(), &st) != 0)
      return errno == ENOENT || errno == ENOTDIR ? FileKind::kMissing : FileKind::kUnknown;
    if (S_ISREG(st.st_mode)) return FileKind::kRegular;
    if (S_ISDIR(st.st_mode)) return FileKind::kDirectory;
    return FileKind::kOther;
  }

  void limit_new_files_to(const std::string& path) override {
    struct stat st;
    // The owner keeps the write bit: a file this run makes from a read-only log is no
    // read-only file, which the next run would have to leave alone.
    if (::stat(path.c_str(), &st) == 0) new_file_mode_ = (st.st_mode & 0666) | 0200;
  }

  OsError copy_permissions(const std::string& from, const std::string& to) override {
    struct stat st;
    if (::stat(from.c_str(), &st) != 0) return error_from_errno(errno);
    // The owner first: a change of owner may clear the set-id bits that chmod then restores.
    // Only a privileged process may give a file away; any process may try the group.
    if (::chown(to.c_str(), st.st_uid, st.st_gid) != 0) ::chown(to.c_str(), -1, st.st_gid);
    if (::chmod(to.c_str(), st.st_mode & 07777) != 0) return error_from_errno(errno);
    return {};
  }

  bool same_contents(const std::string& a, const std::string& b) override;

  Result<std::unique_ptr<ByteSink>> open_write(const std::string& path, OpenMode mode) override {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (mode == OpenMode::kTruncate) flags |= O_TRUNC;
    if (mode == OpenMode::kAppend) flags |= O_APPEND;
    // A name taken for missing untested is made exclusively: another process's file of that
    // name, made meanwhile, is refused as taken and left as it is.
    if (mode == OpenMode::kExclusive || names_.missing_by_listing(path)) flags |= O_EXCL;
    int fd = ::open(path.c_str(), flags, mode == OpenMode::kExclusive ? 0600 : new_file_mode_);
    if (fd < 0) {
      OsError error = error_from_errno(errno);
      error.kind == ErrorKind::kExists ? names_.note_created(path) : names_.forget_misses();
      return error;
    }
    // The sink owns the file from here, so that running out of memory leaves no file open.
    std::unique_ptr<ByteSink> sink;
    try {
      sink = std::make_unique<FdSink>(fd, mode == OpenMode::kRewrite);
    } catch (...) {
      ::close(fd);
      throw;
    }
    names_.note_created(path);
    return sink;
  }

  Result<std::unique_ptr<ByteSink>> open_disk_file(const std::string& path,
                                                   OpenMode mode) override {
    return open_write(path, mode);
  }

  // access() answers for this process, a privileged one too; a read-only mount is told by
  // statvfs as well, where access() may not say it (a file system shared over the network).
  OsError check_writable(const std::string& path) override {
    struct stat st;
    std::string asked = path;
    if (::stat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return error_from_errno(errno);
      std::string name;
      split_path(path, &asked, &name);
      if (::stat(asked.c_str(), &st) != 0) return error_from_errno(errno);
    }
    struct statvfs fs;
    bool on_disk = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);  // a device is written anyway
    if (on_disk && ::statvfs(asked.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0)
      return error_from_errno(EROFS);
    int wanted = S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
    if (::access(asked.c_str(), wanted) != 0) return error_from_errno(errno);
    return {};
  }

  bool exists(const std::string& path) override { return names_.exists(path); }

  // The bytes are what the file system stores, after any conversion of the name to UTF-8.
  bool name_too_long(const std::string& path) override {
    return path.find('/') == std::string::npos && path.size() > longest_name_here();
  }

  std::optional<std::string> find_entry(const std::string& dir, const std::string& name) override {
    std::string exact = join_path(dir, name);
    struct stat st;
    if (::lstat(exact.c_str(), &st) == 0) return exact;
    std::optional<std::string> listed = names_.listed_name(dir.empty() ? "." : dir, name);
    if (!listed) return std::nullopt;
    return join_path(dir, *listed);
  }

  // By the mode alone: root may write a file of mode 0444, but the user who made it so meant
  // it to stay as it is.
  bool is_read_only(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & 0222) == 0;
  }

  bool is_regular_file(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  bool is_executable_file(const std::string& path) override {
    return is_regular_file(path) && ::access(path.c_str(), X_OK) == 0;
  }

  bool same_file(const std::string& a, const std::string& b) override {
    FileId ia, ib;
    if (names_.identity_of(a, &ia) && names_.identity_of(b, &ib)) return ia == ib;
    std::string dir_a, name_a, dir_b, name_b;
    split_path(a, &dir_a, &name_a);
    split_path(b, &dir_b, &name_b);
    if (fold_case(name_a) != fold_case(name_b)) return false;
    char real_a[PATH_MAX], real_b[PATH_MAX];
    if (!::realpath(dir_a.c_str(), real_a) || !::realpath(dir_b.c_str(), real_b))
      return dir_a == dir_b;
    return std::strcmp(real_a, real_b) == 0;
  }

  Result<FileStamp> stamp_of(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return error_from_errno(errno);
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.file = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.links = static_cast<std::uint64_t>(st.st_nlink);
    return stamp;
  }

  std::string followed_path(const std::string& path) override {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : path;
  }

  OsError rename_noreplace(const std::string& from, const std::string& to) override {
    names_.forget_names(from, to);
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return error_from_errno(errno);
#endif
    // No rename that refuses to replace: a hard link fails on a taken name. Without
    // AT_SYMLINK_FOLLOW a symbolic link is linked itself, as rename moves it.
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0)
      return error_from_errno(errno);
    if (::unlink(from.c_str()) != 0) {
      OsError error = error_from_errno(errno);
      ::unlink(to.c_str());
      return error;
    }
    return {};
  }

  OsError copy_to_new_file(const std::string& from, const std::string& to) override {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return error_from_errno(errno);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
      OsError error = error_from_errno(errno);
      names_.forget_misses();
      ::close(in);
      return error;
    }
    names_.note_created(to);
    OsError error = copy_and_sync(in, out);
    ::close(in);
    if (::close(out) != 0 && !error.failed()) error = error_from_errno(errno);
    if (error.failed()) (void)remove_file(to);  // the reason to report is the copy's
    return error;
  }

  OsError remove_file(const std::string& path) override {
    names_.forget_names(path, path);
    if (::unlink(path.c_str()) != 0) return error_from_errno(errno);
    return {};
  }

  Result<std::unique_ptr<JournalFile>> create_journal(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
      OsError error = error_from_errno(errno);
      error.kind == ErrorKind::kExists ? names_.note_created(path) : names_.forget_misses();
      return error;
    }
    std::unique_ptr<FdJournal> journal;
    try {
      journal = std::make_unique<FdJournal>(fd, path, names_);
      names_.note_created(path);
    } catch (...) {
      // Memory ran out: a journal just made goes again, so that no run takes it for one's.
      if (journal) {
        journal.reset();  // closes it
      } else {
        ::close(fd);
      }
      ::unlink(path.c_str());
      throw;
    }
    // Another process locked it between its making and now, taking it for an earlier run's:
    // that one removes it, and may have removed it before this lock was taken.
    if (OsError error = journal->lock(); error.failed()) return error;
    if (!journal->still_named()) return OsError{ErrorKind::kLocked, "another process removed it"};
    return std::unique_ptr<JournalFile>(std::move(journal));
  }

  Result<std::unique_ptr<JournalFile>> open_journal(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error_from_errno(errno);
    auto journal = std::make_unique<FdJournal>(fd, path, names_);
    if (OsError error = journal->lock(); error.failed()) return error;
    return std::unique_ptr<JournalFile>(std::move(journal));
  }

  std::string current_directory() override {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? buffer : ".";
  }

  std::optional<std::string> get_env(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  }

  char path_list_separator() const override {
    return ':';
  }

  std::string join_path(const std::string& dir, const std::string& name) const override {
    return posix_join_path(dir, name);
  }

  Result<int> run_program(const std::string& program,
                          const std::vector<std::string>& args) override {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // This process ignores SIGPIPE; the program starts with the default action again.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t defaults;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int err = ::posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (err != 0) return error_from_errno(err);
    names_.forget_all();  // the program may change any folder
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return error_from_errno(errno);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::vector<std::string> default_interpreter(const std::string& command) override {
    return {"/bin/sh", "-c", command};
  }

  std::vector<std::string> program_extensions() override {
    return {};
  }

  bool is_device_name(const std::string&) const override {
    return false;
  }

  std::size_t name_offset(const std::string& path) const override {
    return posix_name_offset(path);
  }

  std::optional<std::string> utf8_name_from_log(std::string_view shift_jis) override {
    return log_names_.to_utf8(shift_jis);
  }
  std::string resolved_path(const std::string& path) const override {
    return path;
  }

  ConsoleSink& console() override {
    return console_;
  }
  ByteSink& diagnostics() override {
    return diagnostics_;
  }

  // No SA_RESTART: a read that waits for a pipe fails with EINTR and sees the flag.
  void handle_interruptions(UncommittedFiles* created) override {
    if (!created) return;  // the flag stays the handler's only effect
    pass_thread = ::pthread_self();
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_mask = interrupting_signals();  // one handler at a time
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(signal, &action, nullptr);
  }
  Interruption interruption() override {
    int signal = interrupting_signal;
    if (signal == 0) return {};
    return {signal, signal == SIGINT    ? "SIGINT"
                    : signal == SIGTERM ? "SIGTERM"
                    : signal == SIGQUIT ? "SIGQUIT"
                                        : "SIGHUP"};
  }
  // The handler removes nothing here, so there is nothing to hold back.
  void hold_interruptions() override {}
  void release_interruptions() override {}

 private:
  // The longest name, in bytes, that a file in the current directory may have, asked once;
  // unlimited when the system does not tell.
  std::size_t longest_name_here() {
    std::call_once(name_max_asked_, [this] {
      long limit = ::pathconf(".", _PC_NAME_MAX);
      name_max_here_ = limit > 0 ? static_cast<std::size_t>(limit) : static_cast<std::size_t>(-1);
    });
    return name_max_here_;
  }
  // Copies the rest of `in` to `out` and flushes `out` to disk.
  static OsError copy_and_sync(int in, int out) {
    std::vector<char> buffer(256 * 1024);
    OsError error;
    for (;;) {
      ssize_t got = ::read(in, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return error_from_errno(errno);
      if (got == 0) break;
      if (!write_all(out, buffer.data(), static_cast<std::size_t>(got), &error)) return error;
    }
    if (::fsync(out) != 0) return error_from_errno(errno);
    return {};
  }

  NameCache names_;
  mode_t new_file_mode_ = 0666;
  // The longest name the current directory's file system stores, asked once: the ish
  // files are all made there.
  std::once_flag name_max_asked_;
  std::size_t name_max_here_ = 0;
  bool utf8_ = locale_is_utf8();
  StdoutSink console_{utf8_};
  ShiftJisNames log_names_{utf8_};
  StandardSink diagnostics_{2};
};

// Compares the two files a block at a time.
bool PosixPlatform::same_contents(const std::string& a, const std::string& b) {
  int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  int fb = fa < 0 ? -1 : ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat sa, sb;
  bool same = fb >= 0 && ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && sa.st_size == sb.st_size;
  std::vector<char> block_a(same ? 128 * 1024 : 0), block_b(block_a.size());
  while (same) {
    ssize_t got = ::read(fa, block_a.data(), block_a.size());
    if (got <= 0) {
      same = got == 0 && ::read(fb, block_b.data(), 1) == 0;
      break;
    }
    std::size_t want = static_cast<std::size_t>(got), have = 0;
    while (have < want) {
      ssize_t more = ::read(fb, block_b.data() + have, want - have);
      if (more <= 0) break;
      have += static_cast<std::size_t>(more);
    }
    same = have == want && std::memcmp(block_a.data(), block_b.data(), want) == 0;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

// Opens /dev/null on each of standard input, output and error that is closed, so that no
// file this process opens can take their numbers: the console would write into it.
void keep_standard_descriptors_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

// Makes a write to a closed pipe (peltrak LOG | head) fail with EPIPE, which the console
// ignores, instead of ending the process in the middle of the pass with its work file left.
void ignore_broken_pipes() {
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

std::unique_ptr<Platform> make_native_platform() {
  keep_standard_descriptors_open();
  ignore_broken_pipes();
  return std::make_unique<PosixPlatform>();
}

// The arguments arrive as the bytes typed, and are taken as they are.
CommandLine command_line_arguments(int argc, char** argv) {
  return CommandLine{std::vector<std::string>(argv, argv + argc), std::nullopt};
}

}  // namespace peltrak
