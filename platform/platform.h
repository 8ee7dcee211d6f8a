// The operating-system interface of Peltrak.
//
// Everything that touches the operating system goes through `Platform`: raw byte
// streams (the text-mode translation is done above them, in text/, the
// same on every system), the existence test that compares names without regard
// to ASCII case, a rename that never replaces, deletion, the current directory,
// the environment, the console and starting a program. Each OS has one
// implementation. A wrapper (the dry run, the tests' recording, fault-injecting double)
// builds on forwarding_platform.h and overrides only what it changes; so that a dry run
// can not pass a change on unnoticed, every call that changes anything on disk, starts a
// program or lets an interruption's handler remove files is pure virtual here.
// Every call that can fail returns an OsError, or a Result that holds either its
// value or an OsError; both are [[nodiscard]], so that a result nobody looks at is
// a compile-time warning.
#ifndef PELTRAK_PLATFORM_PLATFORM_H_
#define PELTRAK_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "names/names.h"

namespace peltrak {

/// The files a run has made and not yet committed, as the handler of an interruption that
/// gives the run no time to come back reaches them (the run keeps them in a CreatedFiles).
class UncommittedFiles {
 public:
  virtual ~UncommittedFiles() = default;
  /// How many files are held.
  virtual std::size_t size() const = 0;
  /// Calls `remove` on every file held and forgets them all, without waiting for the run.
  virtual void remove_all(const std::function<void(const std::string&)>& remove) = 0;
};

/// What went wrong in an operating-system call, coarse enough to decide on.
enum class ErrorKind {
  kNone,
  kNotFound,
  kExists,
  kIsDirectory,
  kCrossDevice,
  kNoSpace,
  kInvalidName,  // no file can have this name here: a device, a character or a length the
                 // system does not allow
  kLocked,       // another process holds the file's lock
  kOther,
};

/// The outcome of an operation: kNone, or a kind and a readable reason.
struct [[nodiscard]] OsError {
  ErrorKind kind = ErrorKind::kNone;
  std::string message;

  bool failed() const { return kind != ErrorKind::kNone; }
};

/// The error of a step that could not get the memory it needed (a std::bad_alloc, or a
/// std::length_error for a size past any allocation); its reason needs no memory of its own.
inline OsError out_of_memory() {
  return OsError{ErrorKind::kOther, "out of memory"};
}

/// The error `step` returns, or out_of_memory() when it ran out of memory. A step so guarded
/// must change nothing before its failure can be told: a rename throws before it is made.
template <class Step>
OsError unless_out_of_memory(Step&& step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  } catch (const std::length_error&) {
    return out_of_memory();
  }
}

/// The value of an operation, or the error that kept it from giving one.
template <class T>
class [[nodiscard]] Result {
 public:
  /// A success with `value`, or with anything that converts to a T.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U&&, T> &&
                                              !std::is_same_v<std::decay_t<U>, OsError>>>
  Result(U&& value) : value_(std::forward<U>(value)) {}  // implicit: `return value;`
  /// A failure; `error` has a kind other than kNone.
  Result(OsError error) : error_(std::move(error)) {}  // implicit: `return error;`

  bool ok() const { return !error_.failed(); }
  /// Why it failed; kNone when it did not.
  const OsError& error() const { return error_; }
  /// The value; a default one after a failure.
  T& value() { return value_; }
  const T& value() const { return value_; }

 private:
  T value_{};
  OsError error_;
};

/// A file open for reading, as raw bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `size` bytes: their count, 0 at the end, or the error of a failed read.
  virtual Result<std::size_t> read(char* buffer, std::size_t size) = 0;
};

/// The outcome of a close that a sink finishes later, on a thread of its own.
class PendingClose {
 public:
  virtual ~PendingClose() = default;
  /// True once the close is done.
  virtual bool finished() const = 0;
  /// The first error of the writes or the close, or none; waits until the close is done.
  virtual const OsError& wait() const = 0;
};

/// The outcome of a sink's close: known at once, or once the close is done.
class CloseOutcome {
 public:
  /// An outcome known at once.
  explicit CloseOutcome(OsError error = {}) : error_(std::move(error)) {}
  /// The outcome of a close that `pending` finishes.
  explicit CloseOutcome(std::shared_ptr<const PendingClose> pending)
      : pending_(std::move(pending)) {}
  /// True once the close is done.
  bool ready() const { return !pending_ || pending_->finished(); }
  /// The first error of the writes or the close, or none; waits until the close is done.
  const OsError& get() const { return pending_ ? pending_->wait() : error_; }

 private:
  std::shared_ptr<const PendingClose> pending_;  // none when the outcome was known at once
  OsError error_;
};

/// A file open for writing, as raw bytes. A sink that writes on other threads (the write
/// pool's) takes whole blocks instead of copies: it has a block size, and its writer fills
/// the blocks it gives out and hands each back (hand_over), the last with the close.
class ByteSink {
 public:
  using Block = std::unique_ptr<char[]>;
  virtual ~ByteSink() = default;
  /// Writes all `size` bytes; the error when that failed. After a failure a sink may skip
  /// the later writes; its close tells the first failure in any case.
  virtual OsError write(const char* data, std::size_t size) = 0;
  /// Flushes and closes; the first error of the writes or of the close. Called at most once.
  virtual OsError close() = 0;
  /// The size of the blocks the sink gives out and takes back whole; 0 for a sink that
  /// gives none, whose writer fills blocks of its own.
  virtual std::size_t block_size() const { return 0; }
  /// Takes the first `size` bytes of `block` and gives the block to fill next: this one,
  /// written, or (for a sink with a block size) another; none when `block` is null and the
  /// sink has no block size. A write's failure is told by the close.
  virtual Block hand_over(Block block, std::size_t size) {
    if (size != 0) (void)write(block.get(), size);
    return block;
  }
  /// Takes the first `size` bytes of `last` (none when it is null) and the close, in place of
  /// write() and close(); the outcome is known at once, or once a sink that writes on other
  /// threads has closed the file.
  virtual CloseOutcome close_later(Block last, std::size_t size) {
    if (size != 0) (void)write(last.get(), size);
    return CloseOutcome(close());
  }
};

/// How open_write treats a name that is taken. A file that kTruncate, kAppend or kRewrite
/// creates gets no more permission than limit_new_files_to allows; one that kExclusive
/// creates (the work file) is readable by its owner alone.
enum class OpenMode {
  kTruncate,   // create, or empty an existing file ("wt")
  kAppend,     // create, or append to an existing file ("at")
  kExclusive,  // create; fail with kExists when the name is taken
  kRewrite,    // as kTruncate, for a file this run wrote itself: its old bytes are written
               // over from the start and the file is cut to the bytes written when it is
               // closed. Emptying a file at its open makes some file systems (ext4) write
               // its new bytes out at the close, and the next emptying wait for that write;
               // these bytes are about to be replaced, so the wait buys nothing.
};

/// An interruption of the run: none, or the signal that came (on Windows, 2 for Ctrl-C).
struct Interruption {
  int signal = 0;
  std::string name;  // as the user knows it: "SIGINT", "Ctrl-C" ...

  bool came() const { return signal != 0; }
};

/// What tells one file from every other, and whether it changed since it was looked at.
struct FileStamp {
  std::uint64_t device = 0;  // the device; on Windows the volume serial number
  std::uint64_t file = 0;    // the inode; on Windows the file index
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // the time of the last change, in the system's finest unit
  std::uint64_t links = 1;    // the names the file has (hard links)

  /// True when both stamps are of one file.
  bool same_file(const FileStamp& other) const {
    return device == other.device && file == other.file;
  }
  /// True when `other` is of the same file, with the same size and time of change.
  bool unchanged_in(const FileStamp& other) const {
    return same_file(other) && size == other.size && modified == other.modified;
  }
};

/// What a name denotes, after symbolic links.
enum class FileKind {
  kMissing,
  kRegular,
  kDirectory,
  kOther,    // a pipe, a device, a socket
  kUnknown,  // it could not be examined for a reason other than its absence (permission, a
             // loop of links, an I/O error); stamp_of tells the reason
};

/// The journal of a run, open and locked by this process for as long as the object lives:
/// another process that opens it finds it locked. The handle is not inherited by a program
/// the run starts.
class JournalFile {
 public:
  virtual ~JournalFile() = default;
  /// Appends `bytes` at the end with one write; an error for a failed or short one.
  virtual OsError append(std::string_view bytes) = 0;
  /// Every byte the file holds, read from its start.
  virtual Result<std::string> read_all() = 0;
  /// True when the journal's name still denotes this open file (no other process removed it
  /// and made another one since it was opened).
  virtual bool still_named() = 0;
  /// Removes the file's name while it is still open and locked, so that no other process can
  /// lock it under that name afterwards.
  virtual OsError remove() = 0;
};

/// The console: standard output, with one extra write for localised texts.
class ConsoleSink : public ByteSink {
 public:
  /// Writes a text that exists in Shift-JIS and UTF-8 in the console's encoding.
  virtual OsError write_localized(std::string_view shift_jis, std::string_view utf8) = 0;
};

/// Everything Peltrak asks of the operating system.
class Platform {
 public:
  virtual ~Platform() = default;

  /// Opens a file for reading; fails for a missing name or a directory.
  virtual Result<std::unique_ptr<ByteSource>> open_read(const std::string& path) = 0;
  /// Standard input, for reading.
  virtual std::unique_ptr<ByteSource> open_standard_input() = 0;
  /// What `path` denotes, following symbolic links.
  virtual FileKind kind_of(const std::string& path) = 0;
  /// Files created from now on get no more permission than `path` has (and the umask
  /// allows); nothing changes when it cannot be examined.
  virtual void limit_new_files_to(const std::string& path) = 0;
  /// Gives `to` the permissions of `from`, and its owner and group where this process may.
  virtual OsError copy_permissions(const std::string& from, const std::string& to) = 0;
  /// True when both files can be read and hold the same bytes.
  virtual bool same_contents(const std::string& a, const std::string& b) = 0;
  /// Opens a file for writing as `mode` says.
  virtual Result<std::unique_ptr<ByteSink>> open_write(const std::string& path, OpenMode mode) = 0;
  /// Opens a file on disk for writing as `mode` says, like open_write, but fails with
  /// kInvalidName "it names a device" when Windows resolves the name to anything else (a console,
  /// NUL, a port), after closing it and removing it if this call created it. On a system where a
  /// name without a directory resolves to no device, it is open_write.
  virtual Result<std::unique_ptr<ByteSink>> open_disk_file(const std::string& path,
                                                           OpenMode mode) = 0;
  /// Whether a file could have the name `path` here, judged by the system without creating
  /// anything: kInvalidName when it can not (a character or a length the system does not
  /// allow); no error where the system judges names only when a file is made, and none
  /// for a name that exists.
  virtual OsError check_name(const std::string& path) {
    (void)path;
    return {};
  }
  /// Whether this process could write `path`, asked without creating, opening or changing
  /// anything: for a name that exists, its write permission and a file system mounted
  /// read-only; for one that does not, the same of the folder it would be made in (judged as
  /// the system judges this process, so that a privileged one may write where the mode says
  /// no, but not on a read-only file system). No error where the system can not tell
  /// without trying.
  virtual OsError check_writable(const std::string& path) {
    (void)path;
    return {};
  }
  /// True when `path` names a file of the current directory (no directory part) whose name is
  /// longer than that directory's file system stores, counted as it stores names: bytes
  /// (after any conversion to UTF-8, which the name has had), or on Windows UTF-16 characters
  /// against the volume's longest name. False where the system does not tell.
  virtual bool name_too_long(const std::string& path) {
    (void)path;
    return false;
  }
  /// The characters besides '/', '\\', ':' and NUL that no file name taken from the log may
  /// hold here: `<>"|?*` on Windows; none where a file name may hold them.
  virtual std::string_view forbidden_name_characters() const { return {}; }
  /// The lead bytes of the code page in which the system reads file names (its ANSI code
  /// page on Windows), where a lead byte takes the byte after it into its character; null
  /// where names are taken as bytes.
  virtual const LeadBytes* name_lead_bytes() const { return nullptr; }
  /// True when a file or directory of this name exists; the last component is compared
  /// without regard to ASCII case within its directory. The answer may come from what this
  /// process knows of the folder: a name another process makes after this one found it
  /// missing may stay missing until this process renames or removes a file there, finds that
  /// name taken, or runs a program. A file open_write makes under a name so taken for
  /// missing is made exclusively: the other process's file is refused as taken (kExists).
  virtual bool exists(const std::string& path) = 0;
  /// The entry of `dir` whose name equals `name` without regard to ASCII case, as a path.
  virtual std::optional<std::string> find_entry(const std::string& dir,
                                                const std::string& name) = 0;
  /// True when the file `path` denotes (after symbolic links) is protected from being replaced
  /// or rewritten: its mode has no write bit (judged by the mode, not by what this process
  /// may do, so that it holds for root too), or on Windows it has the read-only attribute.
  /// False for a name that does not exist.
  virtual bool is_read_only(const std::string& path) = 0;
  /// True when `path` names a regular file (not a directory).
  virtual bool is_regular_file(const std::string& path) = 0;
  /// True when `path` names a regular file that this user may run.
  virtual bool is_executable_file(const std::string& path) = 0;
  /// The form in which this system compares the name `name` of a file in a folder with the
  /// other names there: two names whose keys are equal are taken for one file. On Windows its
  /// wide form (as the system converts it from the ANSI code page) with each character as
  /// CompareStringOrdinal compares it when it ignores case, so that "\xC4.LZH" and "\xE4.LZH"
  /// (Ä and ä in code page 1252) are one name; elsewhere the bytes, with ASCII letters folded
  /// as names from the log are compared on every system.
  virtual std::string name_key(std::string_view name) const { return fold_case(name); }
  /// True when both names denote one file: the same file on disk, or names equal without
  /// regard to ASCII case in the same directory.
  virtual bool same_file(const std::string& a, const std::string& b) = 0;
  /// The identity, size and time of change of the file `path` denotes, after symbolic links.
  virtual Result<FileStamp> stamp_of(const std::string& path) = 0;
  /// The file `path` denotes after symbolic links, as a path; `path` itself when it is no
  /// link (or on a system without them).
  virtual std::string followed_path(const std::string& path) = 0;
  /// Renames `from` to `to`; fails with kExists rather than replace anything.
  virtual OsError rename_noreplace(const std::string& from, const std::string& to) = 0;
  /// Copies `from` to the new file `to` (created exclusively) and flushes it to disk.
  virtual OsError copy_to_new_file(const std::string& from, const std::string& to) = 0;
  /// Deletes a file.
  virtual OsError remove_file(const std::string& path) = 0;
  /// Creates the journal `path` exclusively (kExists when the name is taken), for appending,
  /// readable by its owner alone, and locks it; kLocked when another process locked it first.
  virtual Result<std::unique_ptr<JournalFile>> create_journal(const std::string& path) = 0;
  /// Opens the existing journal `path` and locks it: kNotFound when there is none, kLocked when
  /// another process holds its lock. Changes nothing on disk.
  virtual Result<std::unique_ptr<JournalFile>> open_journal(const std::string& path) = 0;
  /// The current directory as an absolute path.
  virtual std::string current_directory() = 0;
  /// An environment variable, or nothing when it is not set.
  virtual std::optional<std::string> get_env(const std::string& name) = 0;
  /// The separator of the entries of PATH.
  virtual char path_list_separator() const = 0;
  /// `dir` and `name` joined by the directory separator (none added after one, or a drive).
  virtual std::string join_path(const std::string& dir, const std::string& name) const = 0;
  /// Starts `program` with `args` (not counting the program) and waits for it; gives its
  /// exit status, or fails when it could not be started or waited for.
  virtual Result<int> run_program(const std::string& program,
                                  const std::vector<std::string>& args) = 0;
  /// The extensions the command interpreter tries, in order, on a program named without one
  /// (on Windows those of PATHEXT); empty where it runs a program by its name alone.
  virtual std::vector<std::string> program_extensions() = 0;
  /// The command interpreter to use when COMSPEC names none: the program and its arguments
  /// to run `command` with, or nothing when there is no interpreter.
  virtual std::vector<std::string> default_interpreter(const std::string& command) = 0;
  /// True when `path` names a device rather than a file (CON, NUL ... on Windows).
  virtual bool is_device_name(const std::string& path) const = 0;
  /// Where the last component of `path` begins (after its last directory separator).
  virtual std::size_t name_offset(const std::string& path) const = 0;
  /// A name from the log, in Shift-JIS, converted to UTF-8 when this system shows and stores
  /// names in UTF-8 (a UTF-8 locale); nothing when the name stays as its bytes: the system's
  /// names are in another encoding, the name is plain ASCII, or it is no valid Shift-JIS.
  virtual std::optional<std::string> utf8_name_from_log(std::string_view shift_jis) {
    (void)shift_jis;
    return std::nullopt;
  }
  /// `path` as the system resolves it: on Windows without the blanks and dots that end its
  /// last component ("MAIL " is the file MAIL), and that component as its folder holds it
  /// when it names a file or folder there (its case as made, and the long name for a short
  /// alias: "sample~1.log" is SampleMail.LOG); elsewhere `path` itself.
  virtual std::string resolved_path(const std::string& path) const = 0;
  /// The entries of the list of directories `path` (the value of PATH) as the command
  /// interpreter reads them: on Windows as cmd.exe does (double quotes removed, a ';' between
  /// them part of the entry), elsewhere split at path_list_separator; empty entries left out.
  virtual std::vector<std::string> path_entries(std::string_view path) const {
    return list_entries(path, path_list_separator());
  }
  /// The interpreter to start when neither COMSPEC nor default_interpreter gives one that can
  /// be started: on Windows cmd.exe in the system folder, with its arguments to run
  /// `command`; nothing elsewhere.
  virtual std::vector<std::string> fallback_interpreter(const std::string& command) {
    (void)command;
    return {};
  }
  /// Standard output.
  virtual ConsoleSink& console() = 0;
  /// Standard error, for the program's own warnings and refusals.
  virtual ByteSink& diagnostics() = 0;
  /// Writes a message of the program's own to standard error: `text`, in the system's code
  /// page, as diagnostics() would; on a console that shows every character (Windows),
  /// `typed` instead: the same message in UTF-8, with the names in it as the user typed them.
  virtual OsError warn_as_typed(std::string_view text, std::string_view typed) {
    (void)typed;
    return diagnostics().write(text.data(), text.size());
  }

  /// From now on an interruption (SIGINT, SIGTERM, SIGHUP or SIGQUIT; Ctrl-C on Windows) only
  /// raises a flag: interruption() tells it, and every read from then on fails, so that a pass
  /// waiting for a pipe comes back; the run acts on it at its next step. Where the system
  /// gives the run no time to come back (a closed Windows console), the handler removes the
  /// files `created` holds, says so on standard error and ends the process with 129. Called
  /// again with nullptr once the run is over and `created` goes: the handler removes nothing
  /// from then on.
  virtual void handle_interruptions(UncommittedFiles* created) = 0;
  /// The interruption that came since handle_interruptions(), if any.
  virtual Interruption interruption() = 0;
  /// Holds back the removal by a closed console's handler until release_interruptions(): the
  /// commit renames files under it. Called by the thread that runs the pass.
  virtual void hold_interruptions() = 0;
  virtual void release_interruptions() = 0;
};

/// The real platform of the system this binary was built for.
std::unique_ptr<Platform> make_native_platform();

/// An argument typed in characters that the system's code page can not hold, so that no name
/// in that code page is the one typed.
struct UnheldArgument {
  std::string shown;       // in the code page, each character it can not hold as '?'
  std::string typed;       // as typed, in UTF-8
  unsigned code_page = 0;  // the system's code page
};

/// The program's arguments as this system's start-up gives them.
struct CommandLine {
  std::vector<std::string> args;         // command name first, each in the system's code page
  std::optional<UnheldArgument> unheld;  // the first argument after the command name that the
                                         // code page can not hold exactly (Windows only)
};

/// The program's arguments, command name first, as this system's start-up gives them.
CommandLine command_line_arguments(int argc, char** argv);

}  // namespace peltrak

#endif  // PELTRAK_PLATFORM_PLATFORM_H_
