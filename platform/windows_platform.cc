// The platform on Windows.
//
// File names are the bytes the user typed, in the ANSI code page (932 on a Japanese
// system), and stay bytes everywhere above this file. Here each name is converted to
// UTF-16 as the "A" functions would convert it and handed to the wide-character API;
// a name whose full path is too long for the classic limit of 260 characters is
// given as an absolute "\\?\" path, so that every path Windows accepts works. Lead
// bytes come from the ANSI code page, for the command line and the name scans.
// Files are opened in binary mode; text_stream.cc translates line ends the same way
// as on every other system, so both builds write identical bytes. The console text,
// though, is written as MS-DOS wrote it: to a file or a pipe with CR LF, and to a
// console of another code page than the ANSI one converted, so that names show as
// typed. Windows already compares names without regard to case. The last answer about
// whether a name exists is kept until this process next changes the file system: the
// layers above keep no answers of their own. Errors that decide something are mapped
// to ErrorKind, and their texts are the ones the POSIX build prints, so that the
// console reads the same on both; any other error gets the system's own message.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "windows_cli/command_line.h"
#include "windows_cli/console_encoding.h"
#include "names/names.h"
#include "platform/platform.h"

namespace peltrak {
namespace {

// Paths at least this long go to the system as "\\?\" paths: the classic limit is 260
// characters for a file, 248 for a directory.
constexpr std::size_t kClassicPathLimit = 248;

// The lead bytes of the ANSI code page, as the system knows them.
LeadBytes ansi_lead_bytes() {
  LeadBytes lead;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
    if (IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(byte)))
      lead.add(static_cast<unsigned char>(byte), static_cast<unsigned char>(byte));
  return lead;
}

// `text` in code page `code_page` as UTF-16.
std::wstring widen(std::string_view text, UINT code_page) {
  if (text.empty()) return {};
  int size =
      MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0)
    MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        size);
  return wide;
}

// `wide` in the ANSI code page, each character it lacks given as the system's best fit.
std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
  return text;
}

// `wide` in the ANSI code page without best fit, each character it lacks as '?'; `*exact`
// tells whether it has every character, so that the bytes name what `wide` names.
std::string narrow_exactly(std::wstring_view wide, bool* exact) {
  *exact = true;
  if (wide.empty()) return {};
  UINT code_page = GetACP();
  // Code page 65001 holds every character and takes no flags.
  DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used = code_page == CP_UTF8 ? nullptr : &used_default;
  int length = static_cast<int>(wide.size());
  int size = WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, "?", used);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(code_page, flags, wide.data(), length, text.data(), size, "?", used);
  *exact = size > 0 && !used_default && widen(text, CP_ACP) == wide;
  return text;
}

// `wide` in UTF-8.
std::string utf8_of(std::wstring_view wide) {
  if (wide.empty()) return {};
  int length = static_cast<int>(wide.size());
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
  return text;
}

// `name` (ANSI code page) as the system compares file names: its wide form with each
// character upper-cased, where CompareStringOrdinal, ignoring case, takes the upper-case one
// for the same, in UTF-8. Equal keys are names CompareStringOrdinal finds equal.
std::string ordinal_key(std::string_view name) {
  std::wstring wide = widen(name, CP_ACP);
  if (wide.empty()) return {};
  int length = static_cast<int>(wide.size());
  std::wstring upper(wide.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, upper.data(),
                    length, nullptr, nullptr, 0) != length)
    upper = wide;
  for (std::size_t at = 0; at < wide.size(); ++at) {
    if (upper[at] != wide[at] &&
        CompareStringOrdinal(&wide[at], 1, &upper[at], 1, TRUE) != CSTR_EQUAL)
      upper[at] = wide[at];
  }
  return utf8_of(upper);
}

// The full path of `wide` as the system resolves it (trailing dots and blanks dropped, "."
// and ".." taken away, a device as "\\.\NAME"), or empty when it has none.
std::wstring full_wide_path(const std::wstring& wide) {
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  full.resize(size);
  return full;
}

// `path` (ANSI code page) as the wide name to hand to the system: as it is, or, when its
// full path is too long for the classic limit, that full path as a "\\?\" path.
std::wstring system_path(const std::string& path) {
  std::wstring wide = widen(path, CP_ACP);
  if (wide.size() >= 4 && wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
  std::wstring full = full_wide_path(wide);
  if (full.size() < kClassicPathLimit || full.compare(0, 4, L"\\\\.\\") == 0) return wide;
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The system's own text for an error code, without its line end.
std::string system_message(DWORD err) {
  char* text = nullptr;
  DWORD size = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, err, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = size ? std::string(text, size) : "Error " + std::to_string(err);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}

// The error of a failed call, from its Win32 error code.
OsError error_from_win32(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
      return {ErrorKind::kNotFound, "No such file or directory"};
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return {ErrorKind::kInvalidName, "Invalid file name"};
    case ERROR_FILENAME_EXCED_RANGE:
      return {ErrorKind::kInvalidName, "File name too long"};
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return {ErrorKind::kExists, "File exists"};
    case ERROR_DIRECTORY:
      return {ErrorKind::kIsDirectory, "Is a directory"};
    case ERROR_NOT_SAME_DEVICE:
      return {ErrorKind::kCrossDevice, "Invalid cross-device link"};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return {ErrorKind::kNoSpace, "No space left on device"};
    case ERROR_ACCESS_DENIED:
      return {ErrorKind::kOther, "Permission denied"};
    default:
      return {ErrorKind::kOther, system_message(err)};
  }
}

// The error of the last failed call.
OsError last_error() {
  return error_from_win32(GetLastError());
}

// The attributes of `path`, or INVALID_FILE_ATTRIBUTES when it does not exist.
DWORD attributes_of(const std::string& path) {
  return GetFileAttributesW(system_path(path).c_str());
}

// True when `path` names a directory.
bool is_directory(const std::string& path) {
  DWORD attributes = attributes_of(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Writes all bytes to a handle, retrying short writes.
bool write_all(HANDLE handle, const char* data, std::size_t size, OsError* error) {
  while (size != 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD put = 0;
    if (!WriteFile(handle, data, chunk, &put, nullptr)) {
      *error = last_error();
      return false;
    }
    data += put;
    size -= put;
  }
  return true;
}

// The interruption a Ctrl-C raised, 0 until one comes; the handler's thread sets it, and
// the pass and the writers of the write pool read it.
std::atomic<LONG> interrupting_event{0};

class HandleSource : public ByteSource {
 public:
  explicit HandleSource(HANDLE handle) : handle_(handle) {}
  ~HandleSource() override { CloseHandle(handle_); }
  // After a Ctrl-C every read fails: the run then acts on the interruption.
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    if (interrupting_event.load() != 0) return OsError{ErrorKind::kOther, "interrupted"};
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (ReadFile(handle_, buffer, chunk, &got, nullptr)) return static_cast<std::size_t>(got);
    if (GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};  // its writer has finished
    return last_error();
  }

 private:
  HANDLE handle_;
};

class HandleSink : public ByteSink {
 public:
  explicit HandleSink(HANDLE handle) : handle_(handle) {}
  ~HandleSink() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  // After a failure the later writes are skipped, as a C stream's would be.
  OsError write(const char* data, std::size_t size) override {
    if (!error_.failed()) write_all(handle_, data, size, &error_);
    return error_;
  }
  OsError close() override {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle) && !error_.failed()) error_ = last_error();
    return error_;
  }

 private:
  HANDLE handle_;
  OsError error_;
};

// Standard output or standard error. The program's text is in the ANSI code page: a file
// or a pipe gets it with CR LF line ends, a console of the ANSI code page as it is, and a
// console of any other code page converted through UTF-16 (a lead byte that ends one write
// waits for its trail byte in the next).
class StdHandleSink : public ConsoleSink {
 public:
  StdHandleSink(DWORD which, const LeadBytes& lead) : which_(which), lead_(lead) {}

  OsError write(const char* data, std::size_t size) override {
    return outcome(write_text(data, size));
  }
  OsError write_localized(std::string_view shift_jis, std::string_view utf8) override {
    return outcome(write_localized_text(shift_jis, utf8));
  }
  OsError close() override { return error_; }
  // A console shows `typed` (UTF-8) with every character as typed; a file or a pipe gets
  // `text`, the program's text in the ANSI code page, as write() gives it.
  OsError write_as_typed(std::string_view text, std::string_view typed) {
    HANDLE out = GetStdHandle(which_);
    if (output_kind(out) == WindowsTextOutput::kTextFile) return write(text.data(), text.size());
    return outcome(write_wide(out, widen(typed, CP_UTF8)));
  }

 private:
  // No error when `ok`, else the one the failed call left.
  OsError outcome(bool ok) const { return ok ? OsError{} : error_; }

  // Writes the program's text in the form `out` takes; false when that failed.
  bool write_text(const char* data, std::size_t size) {
    HANDLE out = GetStdHandle(which_);
    std::string_view text(data, size);
    switch (output_kind(out)) {
      case WindowsTextOutput::kTextFile:
        return put(out, with_dos_line_ends(text));
      case WindowsTextOutput::kBytes:
        return put(out, text);
      case WindowsTextOutput::kWide:
        break;
    }
    pending_.append(text);
    std::size_t whole = whole_characters(pending_);
    std::wstring wide = widen(std::string_view(pending_).substr(0, whole), CP_ACP);
    pending_.erase(0, whole);
    return write_wide(out, wide);
  }

  // A console shows the Japanese texts in its output code page, or gets them as UTF-16; a
  // file or a pipe gets the Shift-JIS bytes, as MS-DOS wrote them.
  bool write_localized_text(std::string_view shift_jis, std::string_view utf8) {
    HANDLE out = GetStdHandle(which_);
    DWORD mode = 0;
    bool is_console = GetConsoleMode(out, &mode) != 0;
    switch (windows_console_encoding(is_console, is_console ? GetConsoleOutputCP() : 0)) {
      case ConsoleEncoding::kShiftJis:
        if (!is_console) return put(out, with_dos_line_ends(shift_jis));
        return put(out, shift_jis);
      case ConsoleEncoding::kUtf8:
        return put(out, utf8);
      case ConsoleEncoding::kWide:
        break;
    }
    return write_wide(out, widen(utf8, CP_UTF8));
  }

  // How `out` takes text now (the console's code page may change while the program runs).
  static WindowsTextOutput output_kind(HANDLE out) {
    DWORD mode = 0;
    bool is_console = GetConsoleMode(out, &mode) != 0;
    return windows_text_output(is_console, is_console ? GetConsoleOutputCP() : 0, GetACP());
  }

  // Writes `text` to `out` as it is.
  bool put(HANDLE out, std::string_view text) {
    return write_all(out, text.data(), text.size(), &error_);
  }

  // The length of the longest start of `text` that ends on a whole character.
  std::size_t whole_characters(std::string_view text) const {
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t length = lead_.is_lead(text[at]) ? 2 : 1;
      if (at + length > text.size()) break;
      at += length;
    }
    return at;
  }

  // Writes UTF-16 text to the console.
  bool write_wide(HANDLE out, const std::wstring& wide) {
    DWORD written = 0;
    if (wide.empty() ||
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr))
      return true;
    error_ = last_error();
    return false;
  }

  DWORD which_;
  const LeadBytes& lead_;
  std::string pending_;  // a lead byte still waiting for its trail byte
  OsError error_;
};

// A file opened by open_file: its handle, and whether this open created it.
struct OpenedFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool created = false;
};

// Opens `path` for `access` with `disposition`. A directory fails as kIsDirectory, except
// for an exclusive create, which fails on any taken name as kExists.
OpenedFile open_file(const std::string& path, DWORD access, DWORD disposition, OsError* error) {
  if (disposition != CREATE_NEW && is_directory(path)) {
    *error = error_from_win32(ERROR_DIRECTORY);
    return {};
  }
  HANDLE handle = CreateFileW(system_path(path).c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD err = GetLastError();
  if (handle == INVALID_HANDLE_VALUE) {
    *error = error_from_win32(err);
    return {};
  }
  bool created = disposition == CREATE_NEW || (disposition != OPEN_EXISTING && err == 0);
  return {handle, created};
}

// Opens `path` as open_file does and gives only its handle.
HANDLE open_handle(const std::string& path, DWORD access, DWORD disposition, OsError* error) {
  return open_file(path, access, disposition, error).handle;
}

// The volume and file index of `path`, or false when it cannot be opened.
bool file_identity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE handle = CreateFileW(system_path(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool known = GetFileInformationByHandle(handle, info) != 0;
  CloseHandle(handle);
  return known;
}

// The full path name of `path`, or `path` itself when it has none.
std::string full_path(const std::string& path) {
  std::wstring full = full_wide_path(widen(path, CP_ACP));
  return full.empty() ? path : narrow(full);
}

// True when `name` ends in an extension that Windows runs: .com, .exe or .bat.
bool has_program_extension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string extension = fold_case(std::string_view(name).substr(name.size() - 4));
  return extension == ".com" || extension == ".exe" || extension == ".bat";
}

// Copies the rest of `in` to `out` and flushes `out` to disk.
OsError copy_and_flush(HANDLE in, HANDLE out) {
  std::vector<char> buffer(256 * 1024);
  OsError error;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
      return last_error();
    if (got == 0) break;
    if (!write_all(out, buffer.data(), got, &error)) return error;
  }
  if (!FlushFileBuffers(out)) return last_error();
  return {};
}

// The run's created files, for a closed console, and the lock that holds their removal
// back while the commit renames or a file is being created. The handler of a closed console
// keeps the lock until the process ends, so a file is either made before its removals begin
// (and it is on the list, which takes a name before its file is made) or never made.
UncommittedFiles* files_of_the_run = nullptr;
struct InterruptionLock {
  InterruptionLock() { InitializeCriticalSection(&section); }
  CRITICAL_SECTION section;
};
InterruptionLock interruption_lock;
CRITICAL_SECTION& interruptions_held = interruption_lock.section;

// A new `Owner` of `handle`; the handle is closed when no memory is left for one: a handle
// left open would keep a file that is removed on its name.
template <class Owner>
std::unique_ptr<Owner> owning(HANDLE handle) {
  try {
    return std::make_unique<Owner>(handle);
  } catch (...) {
    CloseHandle(handle);
    throw;
  }
}

// Holds interruptions_held while it lives: left again when an exception passes too, such as
// running out of memory as a name is converted, which would otherwise stop every other thread
// that makes a file.
class SectionHeld {
 public:
  SectionHeld() { EnterCriticalSection(&interruptions_held); }
  ~SectionHeld() { LeaveCriticalSection(&interruptions_held); }
  SectionHeld(const SectionHeld&) = delete;
  SectionHeld& operator=(const SectionHeld&) = delete;
};

// Runs on a thread of its own. A Ctrl-C only raises the flag that the run acts on at its
// next step. A closed console (or a logoff or shutdown) gives the process a few seconds
// and then ends it: the handler removes the files the run made itself, and ends it with
// the status a POSIX shell would give a hangup.
BOOL WINAPI on_console_event(DWORD event) {
  bool closed =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (!closed) {
    LONG none = 0;
    interrupting_event.compare_exchange_strong(none, 2);
    return TRUE;
  }
  EnterCriticalSection(&interruptions_held);  // waits while the commit renames files
  bool removed = false;
  if (files_of_the_run) {
    files_of_the_run->remove_all([&removed](const std::string& path) {
      if (DeleteFileW(system_path(path).c_str())) removed = true;
    });
  }
  std::string text = "peltrak: interrupted: the console was closed";
  if (removed)
    text +=
        "; the files this run made are removed, every other file is as it was, and the run"
        " can be repeated";
  text += "\n";
  OsError ignored;
  write_all(GetStdHandle(STD_ERROR_HANDLE), text.data(), text.size(), &ignored);
  ExitProcess(128 + 1);
}

// The journal of a run: a handle open for appending and reading, not inherited, with a lock
// on one byte far past its end (a lock on Windows keeps others from the bytes it covers, so
// none it could read is covered), held until it is closed. It is opened with no access that
// others must share but reading and writing, so that any program may read it.
class HandleJournal : public JournalFile {
 public:
  HandleJournal(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~HandleJournal() override { CloseHandle(handle_); }
  OsError append(std::string_view bytes) override {
    if (bytes.size() > (1u << 30)) return OsError{ErrorKind::kOther, "record too long"};
    DWORD put = 0;
    if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr))
      return last_error();
    if (put != bytes.size()) return OsError{ErrorKind::kNoSpace, "short write"};
    return {};
  }
  Result<std::string> read_all() override {
    std::string bytes;
    std::vector<char> block(64 * 1024);
    for (;;) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(bytes.size() & 0xFFFFFFFFu);
      at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(bytes.size()) >> 32);
      DWORD got = 0;
      if (!ReadFile(handle_, block.data(), static_cast<DWORD>(block.size()), &got, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) return bytes;
        return last_error();
      }
      if (got == 0) return bytes;
      bytes.append(block.data(), got);
    }
  }
  bool still_named() override {
    BY_HANDLE_FILE_INFORMATION open, named;
    return GetFileInformationByHandle(handle_, &open) && file_identity(path_, &named) &&
           open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
  }
  // The handle lets others delete it: the name goes now, the file as it is closed.
  OsError remove() override {
    if (!DeleteFileW(system_path(path_).c_str())) return last_error();
    return {};
  }

  /// Takes the lock, without waiting; kLocked when another process holds it.
  OsError lock() {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFFu;
    at.OffsetHigh = 0x7FFFFFFFu;
    if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
      return {};
    DWORD err = GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING)
      return OsError{ErrorKind::kLocked, "another process holds it"};
    return error_from_win32(err);
  }

 private:
  HANDLE handle_;
  std::string path_;
};

// Opens the journal `path` as `disposition` says and locks it. A journal deleted while open
// refuses every open (access denied) until its run closes it: that run is still at work.
Result<std::unique_ptr<JournalFile>> open_journal_file(const std::string& path, DWORD access,
                                                       DWORD disposition) {
  const std::wstring wide = system_path(path);
  HANDLE handle = CreateFileW(wide.c_str(), access | GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION)
      return OsError{ErrorKind::kLocked, "another process holds it"};
    return error_from_win32(err);
  }
  std::unique_ptr<HandleJournal> journal;
  try {
    journal = std::make_unique<HandleJournal>(handle, path);
  } catch (...) {
    // Memory ran out: a journal just made goes again, so that no run takes it for one's.
    CloseHandle(handle);
    if (disposition == CREATE_NEW) DeleteFileW(wide.c_str());
    throw;
  }
  if (OsError error = journal->lock(); error.failed()) return error;
  return std::unique_ptr<JournalFile>(std::move(journal));
}

// Whether `path` names a file on disk, as the system resolves it (not a device or pipe).
FileKind kind_of_handle_target(const std::string& path) {
  HANDLE handle = CreateFileW(system_path(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FileKind::kOther;
  DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_DISK ? FileKind::kRegular : FileKind::kOther;
}

// The disposition of CreateFile that gives `mode`. A file rewritten is emptied at its open
// here: NTFS makes no later write wait for that.
DWORD disposition_of(OpenMode mode) {
  return mode == OpenMode::kTruncate || mode == OpenMode::kRewrite ? CREATE_ALWAYS
         : mode == OpenMode::kAppend ? OPEN_ALWAYS
                                     : CREATE_NEW;
}

// Opens `path` for writing as `mode` says; with `disk_only`, refuses anything but a file on
// disk, closing it and removing it if this open created it.
Result<std::unique_ptr<ByteSink>> open_for_writing(const std::string& path, OpenMode mode,
                                                   bool disk_only) {
  OsError error;
  OpenedFile file = [&] {
    SectionHeld held;  // not while a closed console's handler removes
    return open_file(path, GENERIC_WRITE, disposition_of(mode), &error);
  }();
  if (file.handle == INVALID_HANDLE_VALUE) return error;
  if (disk_only && GetFileType(file.handle) != FILE_TYPE_DISK) {
    CloseHandle(file.handle);
    if (file.created) DeleteFileW(system_path(path).c_str());
    return OsError{ErrorKind::kInvalidName, "it names a device"};
  }
  if (mode == OpenMode::kAppend && !SetFilePointerEx(file.handle, {}, nullptr, FILE_END)) {
    error = last_error();
    CloseHandle(file.handle);
    return error;
  }
  return owning<HandleSink>(file.handle);
}

// Whether the system could open a file of this name: kInvalidName when it says the name can
// not be one; no error for a name it opens (nothing is created) or only finds missing.
OsError name_error(const std::string& path) {
  HANDLE handle = CreateFileW(system_path(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return {};
  }
  OsError error = last_error();
  return error.kind == ErrorKind::kInvalidName ? error : OsError{};
}

// `path` with its last component as its folder holds it: in the case it was given when the
// file was made, and a short alias (SAMPLE~1.LOG) as the long name it stands for. `path`
// itself when it names nothing, holds a wildcard, or the name held is not in the ANSI code
// page exactly.
std::string name_as_held(const std::string& path, const LeadBytes& lead) {
  std::string_view name = std::string_view(path).substr(dos_name_offset(path, lead));
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("*?") != std::string_view::npos)
    return path;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(system_path(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return path;
  FindClose(search);
  bool exact = false;
  std::string held = narrow_exactly(found.cFileName, &exact);
  if (!exact || held.empty()) return path;
  return path.substr(0, path.size() - name.size()) + held;
}

// The last answer about whether a name exists, so that the pass, which asks about a name
// two or three times before it opens it, asks the system once. Every call of this platform
// that changes the file system forgets it. Another process may change what a name denotes
// meanwhile, as it may between any test and the open that follows it. The writers of the
// write pool make files while the pass asks, so the answer is kept under a lock, held
// while the system is asked.
class LastExistsAnswer {
 public:
  /// The answer for `path`: the one kept, or else `ask()`, then kept.
  template <class Ask>
  bool about(const std::string& path, Ask ask) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (known_ && path == path_) return exists_;
    exists_ = ask();
    path_ = path;
    known_ = true;
    return exists_;
  }
  /// Forgets the answer.
  void forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    known_ = false;
  }

 private:
  std::mutex mutex_;
  std::string path_;
  bool exists_ = false;
  bool known_ = false;
};

class WindowsPlatform : public Platform {
 public:
  Result<std::unique_ptr<ByteSource>> open_read(const std::string& path) override {
    OsError error;
    HANDLE handle = open_handle(path, GENERIC_READ, OPEN_EXISTING, &error);
    if (handle == INVALID_HANDLE_VALUE) return error;
    return owning<HandleSource>(handle);
  }

  Result<std::unique_ptr<ByteSink>> open_write(const std::string& path, OpenMode mode) override {
    last_exists_.forget();
    return open_for_writing(path, mode, false);
  }

  Result<std::unique_ptr<ByteSink>> open_disk_file(const std::string& path,
                                                   OpenMode mode) override {
    last_exists_.forget();
    return open_for_writing(path, mode, true);
  }

  bool exists(const std::string& path) override {
    return last_exists_.about(path,
                              [&] { return attributes_of(path) != INVALID_FILE_ATTRIBUTES; });
  }

  OsError check_name(const std::string& path) override { return name_error(path); }

  // A device is opened for writing and closed, which makes nothing (CON without a console
  // fails so); a file is judged by its read-only attribute. Whether a folder lets a file be
  // made Windows tells only by making one.
  OsError check_writable(const std::string& path) override {
    if (is_device_name(path)) {
      HANDLE handle = CreateFileW(system_path(path).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) return last_error();
      CloseHandle(handle);
      return {};
    }
    DWORD attributes = attributes_of(path);
    bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                     (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                     (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    return read_only ? error_from_win32(ERROR_ACCESS_DENIED) : OsError{};
  }

  // Counted in UTF-16 characters, as the volume stores names.
  bool name_too_long(const std::string& path) override {
    return name_offset(path) == 0 && widen(path, CP_ACP).size() > longest_name_here();
  }

  std::string_view forbidden_name_characters() const override { return "<>\"|?*"; }

  const LeadBytes* name_lead_bytes() const override { return &lead_; }

  std::string name_key(std::string_view name) const override { return ordinal_key(name); }

  std::optional<std::string> find_entry(const std::string& dir, const std::string& name) override {
    std::string path = join_path(dir, name);
    if (!exists(path)) return std::nullopt;
    return path;
  }

  // A folder's read-only attribute means something else to Explorer: only files are asked.
  bool is_read_only(const std::string& path) override {
    DWORD attributes = attributes_of(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
  }

  bool is_regular_file(const std::string& path) override {
    DWORD attributes = attributes_of(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool is_executable_file(const std::string& path) override {
    return has_program_extension(path) && is_regular_file(path);
  }

  bool same_file(const std::string& a, const std::string& b) override {
    BY_HANDLE_FILE_INFORMATION info_a, info_b;
    if (file_identity(a, &info_a) && file_identity(b, &info_b))
      return info_a.dwVolumeSerialNumber == info_b.dwVolumeSerialNumber &&
             info_a.nFileIndexHigh == info_b.nFileIndexHigh &&
             info_a.nFileIndexLow == info_b.nFileIndexLow;
    return equal_folded(full_path(a), full_path(b));
  }

  Result<FileStamp> stamp_of(const std::string& path) override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!file_identity(path, &info)) return last_error();
    FileStamp stamp;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modified = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime);
    stamp.links = info.nNumberOfLinks;
    return stamp;
  }

  // A symbolic link (a reparse point) is resolved to the final path of the file it names.
  std::string followed_path(const std::string& path) override {
    DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return path;
    HANDLE handle = CreateFileW(system_path(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return path;
    wchar_t final_path[32768];
    DWORD length = GetFinalPathNameByHandleW(handle, final_path, 32768, FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    if (length == 0 || length >= 32768) return path;
    std::wstring_view wide(final_path, length);
    if (wide.starts_with(L"\\\\?\\")) wide.remove_prefix(4);
    return narrow(wide);
  }

  OsError rename_noreplace(const std::string& from, const std::string& to) override {
    last_exists_.forget();
    if (MoveFileExW(system_path(from).c_str(), system_path(to).c_str(), 0)) return {};
    return last_error();
  }

  OsError copy_to_new_file(const std::string& from, const std::string& to) override {
    last_exists_.forget();
    OsError error;
    HANDLE in = open_handle(from, GENERIC_READ, OPEN_EXISTING, &error);
    if (in == INVALID_HANDLE_VALUE) return error;
    HANDLE out = open_handle(to, GENERIC_WRITE, CREATE_NEW, &error);
    if (out == INVALID_HANDLE_VALUE) {
      CloseHandle(in);
      return error;
    }
    error = copy_and_flush(in, out);
    CloseHandle(in);
    if (!CloseHandle(out) && !error.failed()) error = last_error();
    if (error.failed()) DeleteFileW(system_path(to).c_str());
    return error;
  }

  Result<std::unique_ptr<JournalFile>> create_journal(const std::string& path) override {
    last_exists_.forget();
    return open_journal_file(path, FILE_APPEND_DATA, CREATE_NEW);
  }

  Result<std::unique_ptr<JournalFile>> open_journal(const std::string& path) override {
    last_exists_.forget();
    return open_journal_file(path, 0, OPEN_EXISTING);
  }

  OsError remove_file(const std::string& path) override {
    last_exists_.forget();
    if (DeleteFileW(system_path(path).c_str())) return {};
    return last_error();
  }

  std::string current_directory() override {
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return ".";
    std::wstring dir(size, L'\0');
    size = GetCurrentDirectoryW(size, dir.data());
    dir.resize(size);
    return narrow(dir);
  }

  std::optional<std::string> get_env(const std::string& name) override {
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
    if (size == 0)
      return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                      : std::optional<std::string>("");
    std::string value(size, '\0');
    size = GetEnvironmentVariableA(name.c_str(), value.data(), size);
    value.resize(size);
    return value;
  }

  char path_list_separator() const override { return ';'; }

  std::string join_path(const std::string& dir, const std::string& name) const override {
    return dos_join_path(dir, name, lead_);
  }

  Result<int> run_program(const std::string& program,
                          const std::vector<std::string>& args) override;

  // The extensions of PATHEXT, as cmd.exe tries them; its own list when PATHEXT gives none.
  std::vector<std::string> program_extensions() override {
    std::vector<std::string> extensions;
    if (std::optional<std::string> pathext = get_env("PATHEXT"))
      extensions = list_entries(*pathext, ';');
    if (extensions.empty()) extensions = {".COM", ".EXE", ".BAT", ".CMD"};
    return extensions;
  }

  std::vector<std::string> default_interpreter(const std::string& command) override {
    std::vector<std::string> dirs{current_directory()};
    if (std::optional<std::string> path = get_env("PATH")) {
      std::vector<std::string> entries = path_entries(*path);
      dirs.insert(dirs.end(), entries.begin(), entries.end());
    }
    for (const std::string& dir : dirs) {
      std::optional<std::string> found = find_entry(dir, "command.com");
      if (found && is_regular_file(*found)) return {*found, "/c", command};
    }
    return {};
  }

  std::vector<std::string> path_entries(std::string_view path) const override {
    return cmd_path_entries(path);
  }

  // cmd.exe in the system folder: 64-bit Windows has no command.com.
  std::vector<std::string> fallback_interpreter(const std::string& command) override {
    wchar_t folder[MAX_PATH];
    UINT size = GetSystemDirectoryW(folder, MAX_PATH);
    if (size == 0 || size >= MAX_PATH) return {};
    return {join_path(narrow(std::wstring_view(folder, size)), "cmd.exe"), "/c", command};
  }

  bool is_device_name(const std::string& path) const override {
    std::wstring name = widen(std::string_view(path).substr(name_offset(path)), CP_ACP);
    return is_dos_device_name(
        std::u16string_view(reinterpret_cast<const char16_t*>(name.data()), name.size()));
  }

  std::size_t name_offset(const std::string& path) const override {
    return dos_name_offset(path, lead_);
  }

  std::string resolved_path(const std::string& path) const override {
    return name_as_held(dos_resolved_path(path, lead_), lead_);
  }

  ConsoleSink& console() override { return console_; }
  ByteSink& diagnostics() override { return diagnostics_; }
  OsError warn_as_typed(std::string_view text, std::string_view typed) override {
    return diagnostics_.write_as_typed(text, typed);
  }

  std::unique_ptr<ByteSource> open_standard_input() override {
    HANDLE copy = INVALID_HANDLE_VALUE;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_INPUT_HANDLE), GetCurrentProcess(), &copy,
                    0, FALSE, DUPLICATE_SAME_ACCESS);
    return owning<HandleSource>(copy);
  }
  FileKind kind_of(const std::string& path) override {
    DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      DWORD err = GetLastError();
      if (is_device_name(path)) return FileKind::kOther;
      // Only a name that is not there is missing: any other failure is no answer.
      bool absent = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ||
                    err == ERROR_INVALID_NAME || err == ERROR_BAD_PATHNAME ||
                    err == ERROR_FILENAME_EXCED_RANGE || err == ERROR_INVALID_DRIVE ||
                    err == ERROR_BAD_NETPATH || err == ERROR_BAD_NET_NAME;
      return absent ? FileKind::kMissing : FileKind::kUnknown;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::kDirectory;
    return kind_of_handle_target(path);
  }
  // Windows gives new files the folder's permissions; there is nothing to limit.
  void limit_new_files_to(const std::string&) override {}
  OsError copy_permissions(const std::string& from, const std::string& to) override {
    last_exists_.forget();
    DWORD source = attributes_of(from), target = attributes_of(to);
    if (source == INVALID_FILE_ATTRIBUTES || target == INVALID_FILE_ATTRIBUTES) return last_error();
    DWORD wanted = (target & ~FILE_ATTRIBUTE_READONLY) | (source & FILE_ATTRIBUTE_READONLY);
    if (wanted != target && !SetFileAttributesW(system_path(to).c_str(), wanted))
      return last_error();
    return {};
  }
  bool same_contents(const std::string& a, const std::string& b) override;
  void handle_interruptions(UncommittedFiles* created) override {
    static bool handler_set = false;
    if (!handler_set) {
      handler_set = true;
      SetConsoleCtrlHandler(on_console_event, TRUE);
    }
    SectionHeld held;  // not while the handler removes files
    files_of_the_run = created;
  }
  Interruption interruption() override {
    if (interrupting_event.load() == 0) return {};
    return {2, "Ctrl-C"};
  }
  void hold_interruptions() override { EnterCriticalSection(&interruptions_held); }
  void release_interruptions() override { LeaveCriticalSection(&interruptions_held); }

 private:
  // The longest name, in UTF-16 characters, that the current directory's volume stores,
  // asked once (the ish files are all made there); unlimited when the system does not tell.
  std::size_t longest_name_here() {
    std::call_once(name_max_asked_, [this] {
      // Asked of the folder's handle: the volume's label and serial number are not needed.
      HANDLE folder = CreateFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (folder == INVALID_HANDLE_VALUE) return;
      DWORD longest = 0;
      if (GetVolumeInformationByHandleW(folder, nullptr, 0, nullptr, &longest, nullptr, nullptr,
                                        0) &&
          longest > 0)
        name_max_here_ = longest;
      CloseHandle(folder);
    });
    return name_max_here_;
  }

  LeadBytes lead_ = ansi_lead_bytes();
  std::once_flag name_max_asked_;
  std::size_t name_max_here_ = static_cast<std::size_t>(-1);
  LastExistsAnswer last_exists_;
  StdHandleSink console_{STD_OUTPUT_HANDLE, lead_};
  StdHandleSink diagnostics_{STD_ERROR_HANDLE, lead_};
};

// Compares the two files a block at a time.
bool WindowsPlatform::same_contents(const std::string& a, const std::string& b) {
  Result<std::unique_ptr<ByteSource>> fa = open_read(a);
  if (!fa.ok()) return false;
  Result<std::unique_ptr<ByteSource>> fb = open_read(b);
  if (!fb.ok()) return false;
  std::vector<char> block_a(128 * 1024), block_b(block_a.size());
  for (;;) {
    Result<std::size_t> got = fa.value()->read(block_a.data(), block_a.size());
    if (!got.ok()) return false;
    if (got.value() == 0) {
      Result<std::size_t> more = fb.value()->read(block_b.data(), 1);
      return more.ok() && more.value() == 0;
    }
    std::size_t have = 0;
    while (have < got.value()) {
      Result<std::size_t> more = fb.value()->read(block_b.data() + have, got.value() - have);
      if (!more.ok() || more.value() == 0) return false;
      have += more.value();
    }
    if (std::memcmp(block_a.data(), block_b.data(), got.value()) != 0) return false;
  }
}

// Starts the program with a command line that splits back into `program` and `args`,
// on this process's standard handles, and waits for its exit code.
Result<int> WindowsPlatform::run_program(const std::string& program,
                                         const std::vector<std::string>& args) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::string command_line = join_command_line(words, lead_);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process))
    return last_error();
  last_exists_.forget();  // the program may change any folder
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  // An exit code that cannot be read is taken for 0; a crash code (0xC0000005 ...) stays a
  // positive status.
  DWORD status = 0;
  if (!GetExitCodeProcess(process.hProcess, &status)) status = 0;
  CloseHandle(process.hProcess);
  return static_cast<int>(status & 0x7FFFFFFF);
}

}  // namespace

std::unique_ptr<Platform> make_native_platform() {
  return std::make_unique<WindowsPlatform>();
}

// The wide command line, split as the ANSI one would be, each argument after the program's
// name converted to the ANSI code page without best fit: the ANSI command line would turn
// a Ł into an L, and so name a file the user never typed. The line is split in UTF-8, in
// which no byte of a character other than ASCII is a blank, a quote or a backslash, so the
// split is the one of the characters themselves.
CommandLine command_line_arguments(int, char**) {
  std::vector<std::string> words = split_command_line(utf8_of(GetCommandLineW()), LeadBytes());
  CommandLine line;
  for (std::size_t at = 0; at < words.size(); ++at) {
    std::wstring wide = widen(words[at], CP_UTF8);
    if (at == 0) {
      line.args.push_back(narrow(wide));
      continue;
    }
    bool exact = false;
    line.args.push_back(narrow_exactly(wide, &exact));
    if (!exact && !line.unheld) line.unheld = UnheldArgument{line.args.back(), words[at], GetACP()};
  }
  return line;
}

}  // namespace peltrak
