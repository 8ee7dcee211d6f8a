// The platform on Windows, through the ANSI (code-page) Win32 API.
//
// File names are the bytes the user typed and stay bytes: every call is the "A"
// form, so the system reads them in the ANSI code page (932 on a Japanese
// system). Files are opened in binary mode; text_stream.cc translates line ends
// the same way as on every other system, so both builds write identical bytes.
// Windows already compares names without regard to case. Errors that decide
// something are mapped to ErrorKind, and their texts are the ones the POSIX build
// prints, so that the console reads the same on both; any other error gets the
// system's own message.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cleanup_list.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/names.h"
#include "platform/platform.h"

namespace peltrak {
namespace {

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
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return {ErrorKind::kNotFound, "No such file or directory"};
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
  return GetFileAttributesA(path.c_str());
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

class HandleSource : public ByteSource {
 public:
  explicit HandleSource(HANDLE handle) : handle_(handle) {}
  ~HandleSource() override { CloseHandle(handle_); }
  long read(char* buffer, std::size_t size) override {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (ReadFile(handle_, buffer, chunk, &got, nullptr)) return static_cast<long>(got);
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;  // a pipe's writer has finished
    error_ = last_error();
    return -1;
  }
  const OsError& error() const override { return error_; }

 private:
  HANDLE handle_;
  OsError error_;
};

class HandleSink : public ByteSink {
 public:
  explicit HandleSink(HANDLE handle) : handle_(handle) {}
  ~HandleSink() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  bool write(const char* data, std::size_t size) override {
    if (error_.failed()) return false;
    return write_all(handle_, data, size, &error_);
  }
  bool close() override {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle) && !error_.failed()) error_ = last_error();
    return !error_.failed();
  }
  const OsError& error() const override { return error_; }

 private:
  HANDLE handle_;
  OsError error_;
};

// `utf8` as UTF-16, for the wide console write.
std::wstring widen_utf8(std::string_view utf8) {
  int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

// Standard output. A console shows the Japanese texts in its output code page, or
// gets them as UTF-16; a file or a pipe gets the Shift-JIS bytes.
class StdoutSink : public ConsoleSink {
 public:
  bool write(const char* data, std::size_t size) override {
    return write_all(GetStdHandle(STD_OUTPUT_HANDLE), data, size, &error_);
  }
  bool write_localized(std::string_view shift_jis, std::string_view utf8) override {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    bool is_console = GetConsoleMode(out, &mode) != 0;
    switch (windows_console_encoding(is_console, is_console ? GetConsoleOutputCP() : 0)) {
      case ConsoleEncoding::kShiftJis:
        return write(shift_jis.data(), shift_jis.size());
      case ConsoleEncoding::kUtf8:
        return write(utf8.data(), utf8.size());
      case ConsoleEncoding::kWide:
        break;
    }
    std::wstring wide = widen_utf8(utf8);
    DWORD put = 0;
    if (WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr))
      return true;
    error_ = last_error();
    return false;
  }
  bool close() override { return !error_.failed(); }
  const OsError& error() const override { return error_; }

 private:
  OsError error_;
};

// Standard error, written a message at a time.
class StderrSink : public ByteSink {
 public:
  bool write(const char* data, std::size_t size) override {
    return write_all(GetStdHandle(STD_ERROR_HANDLE), data, size, &error_);
  }
  bool close() override { return !error_.failed(); }
  const OsError& error() const override { return error_; }

 private:
  OsError error_;
};

// Opens `path` for `access` with `disposition`. A directory fails as kIsDirectory, except
// for an exclusive create, which fails on any taken name as kExists.
HANDLE open_handle(const std::string& path, DWORD access, DWORD disposition, OsError* error) {
  if (disposition != CREATE_NEW && is_directory(path)) {
    *error = error_from_win32(ERROR_DIRECTORY);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle =
      CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) *error = last_error();
  return handle;
}

// The volume and file index of `path`, or false when it cannot be opened.
bool file_identity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool known = GetFileInformationByHandle(handle, info) != 0;
  CloseHandle(handle);
  return known;
}

// The full path name of `path`, or `path` itself when it has none.
std::string full_path(const std::string& path) {
  DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::string full(size, '\0');
  size = GetFullPathNameA(path.c_str(), size, full.data(), nullptr);
  full.resize(size);
  return full;
}

// True when `name` ends in an extension that Windows runs: .com, .exe or .bat.
bool has_program_extension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string extension = fold_case(std::string_view(name).substr(name.size() - 4));
  return extension == ".com" || extension == ".exe" || extension == ".bat";
}

// The entries of PATH, empty ones left out.
std::vector<std::string> path_entries(const std::string& path) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) entries.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return entries;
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

// The files an interruption removes, and the lock that holds interruptions back.
CleanupList cleanup_on_interrupt;
CRITICAL_SECTION interruptions_held;

// Runs on a thread of its own when the console is interrupted or closed: removes the
// unfinished files of the run and ends it with the status a POSIX shell would give.
BOOL WINAPI on_console_event(DWORD event) {
  EnterCriticalSection(&interruptions_held);  // waits while a replacement is under way
  bool removed = false;
  cleanup_on_interrupt.remove_all([&removed](const char* path) {
    if (DeleteFileA(path)) removed = true;
  });
  bool closed =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  std::string text =
      closed ? "peltrak: interrupted: the console was closed" : "peltrak: interrupted by Ctrl-C";
  text += removed ? "; the files this run had not finished are removed\n" : "\n";
  OsError ignored;
  write_all(GetStdHandle(STD_ERROR_HANDLE), text.data(), text.size(), &ignored);
  ExitProcess(closed ? 128 + 1 : 128 + 2);
}

// Whether `path` names a file on disk, as the system resolves it (not a device or pipe).
FileKind kind_of_handle_target(const std::string& path) {
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FileKind::kOther;
  DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_DISK ? FileKind::kRegular : FileKind::kOther;
}

class WindowsPlatform : public Platform {
 public:
  std::unique_ptr<ByteSource> open_read(const std::string& path, OsError* error) override {
    HANDLE handle = open_handle(path, GENERIC_READ, OPEN_EXISTING, error);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<HandleSource>(handle);
  }

  std::unique_ptr<ByteSink> open_write(const std::string& path, OpenMode mode,
                                       OsError* error) override {
    DWORD disposition = mode == OpenMode::kTruncate ? CREATE_ALWAYS
                        : mode == OpenMode::kAppend ? OPEN_ALWAYS
                                                    : CREATE_NEW;
    HANDLE handle = open_handle(path, GENERIC_WRITE, disposition, error);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (mode == OpenMode::kAppend && !SetFilePointerEx(handle, {}, nullptr, FILE_END)) {
      *error = last_error();
      CloseHandle(handle);
      return nullptr;
    }
    return std::make_unique<HandleSink>(handle);
  }

  bool exists(const std::string& path) override {
    return attributes_of(path) != INVALID_FILE_ATTRIBUTES;
  }

  std::optional<std::string> find_entry(const std::string& dir, const std::string& name) override {
    std::string path = join_path(dir, name);
    if (!exists(path)) return std::nullopt;
    return path;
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

  OsError rename_noreplace(const std::string& from, const std::string& to) override {
    if (MoveFileExA(from.c_str(), to.c_str(), 0)) return {};
    return last_error();
  }

  OsError copy_to_new_file(const std::string& from, const std::string& to) override {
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
    if (error.failed()) DeleteFileA(to.c_str());
    return error;
  }

  OsError remove_file(const std::string& path) override {
    if (DeleteFileA(path.c_str())) return {};
    return last_error();
  }

  std::string current_directory() override {
    DWORD size = GetCurrentDirectoryA(0, nullptr);
    if (size == 0) return ".";
    std::string dir(size, '\0');
    size = GetCurrentDirectoryA(size, dir.data());
    dir.resize(size);
    return dir;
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
    return dos_join_path(dir, name);
  }

  int run_program(const std::string& program, const std::vector<std::string>& args,
                  OsError* error) override;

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

  bool is_device_name(const std::string& path) const override {
    return is_dos_device_name(std::string_view(path).substr(dos_name_offset(path)));
  }

  std::size_t name_offset(const std::string& path) const override { return dos_name_offset(path); }

  ConsoleSink& console() override { return console_; }
  ByteSink& diagnostics() override { return diagnostics_; }

  std::unique_ptr<ByteSource> open_standard_input() override {
    HANDLE copy = INVALID_HANDLE_VALUE;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_INPUT_HANDLE), GetCurrentProcess(), &copy,
                    0, FALSE, DUPLICATE_SAME_ACCESS);
    return std::make_unique<HandleSource>(copy);
  }
  FileKind kind_of(const std::string& path) override {
    DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
      return is_device_name(path) ? FileKind::kOther : FileKind::kMissing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::kDirectory;
    return kind_of_handle_target(path);
  }
  // Windows gives new files the folder's permissions; there is nothing to limit.
  void limit_new_files_to(const std::string&) override {}
  OsError copy_permissions(const std::string& from, const std::string& to) override {
    DWORD source = attributes_of(from), target = attributes_of(to);
    if (source == INVALID_FILE_ATTRIBUTES || target == INVALID_FILE_ATTRIBUTES) return last_error();
    DWORD wanted = (target & ~FILE_ATTRIBUTE_READONLY) | (source & FILE_ATTRIBUTE_READONLY);
    if (wanted != target && !SetFileAttributesA(to.c_str(), wanted)) return last_error();
    return {};
  }
  bool same_contents(const std::string& a, const std::string& b) override;
  void handle_interruptions() override {
    InitializeCriticalSection(&interruptions_held);
    SetConsoleCtrlHandler(on_console_event, TRUE);
  }
  bool remove_if_interrupted(const std::string& path) override {
    return cleanup_on_interrupt.add(path);
  }
  void keep_if_interrupted(const std::string& path) override { cleanup_on_interrupt.drop(path); }
  void hold_interruptions() override { EnterCriticalSection(&interruptions_held); }
  void release_interruptions() override { LeaveCriticalSection(&interruptions_held); }

 private:
  StdoutSink console_;
  StderrSink diagnostics_;
};

// Compares the two files a block at a time.
bool WindowsPlatform::same_contents(const std::string& a, const std::string& b) {
  OsError error;
  std::unique_ptr<ByteSource> fa = open_read(a, &error);
  std::unique_ptr<ByteSource> fb = fa ? open_read(b, &error) : nullptr;
  if (!fb) return false;
  std::vector<char> block_a(128 * 1024), block_b(block_a.size());
  for (;;) {
    long got = fa->read(block_a.data(), block_a.size());
    if (got <= 0) return got == 0 && fb->read(block_b.data(), 1) == 0;
    long have = 0;
    while (have < got) {
      long more = fb->read(block_b.data() + have, static_cast<std::size_t>(got - have));
      if (more <= 0) return false;
      have += more;
    }
    if (std::memcmp(block_a.data(), block_b.data(), static_cast<std::size_t>(got)) != 0)
      return false;
  }
}

// Starts the program with a command line that splits back into `program` and `args`,
// on this process's standard handles, and waits for its exit code.
int WindowsPlatform::run_program(const std::string& program, const std::vector<std::string>& args,
                                 OsError* error) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::string command_line = join_command_line(words);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    *error = last_error();
    return -1;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  if (!GetExitCodeProcess(process.hProcess, &status)) *error = last_error();
  CloseHandle(process.hProcess);
  return static_cast<int>(status & 0x7FFFFFFF);  // a crash code is no "could not start" (-1)
}

}  // namespace

std::unique_ptr<Platform> make_native_platform() {
  return std::make_unique<WindowsPlatform>();
}

std::vector<std::string> command_line_arguments(int, char**) {
  return split_command_line(GetCommandLineA());
}

}  // namespace peltrak
