// Buffered console output. Every message of the program goes through one Console;
// it is flushed before a child process starts, so the console order stays the
// order in which the program wrote. A message that depends on work still under way
// (the close of a file another thread writes) takes its place in the buffer at once
// and its text when the buffer is flushed.
#ifndef PELTRAK_PLATFORM_CONSOLE_H_
#define PELTRAK_PLATFORM_CONSOLE_H_

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace peltrak {

/// Standard output with a buffer and printf-style messages, and standard error for the
/// program's own warnings.
class Console {
 public:
  /// Writes to `sink`; warnings go to `diagnostics`, or nowhere when it is null.
  explicit Console(ConsoleSink& sink, ByteSink* diagnostics = nullptr)
      : sink_(sink), diagnostics_(diagnostics) {}
  ~Console() { flush(); }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  /// Writes bytes as they are.
  void write(std::string_view text);
  /// Writes a formatted message.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// Writes, at this place in the output, the text `text` returns when it is called; it is
  /// called by the next flush, from this thread, and may wait for the work it tells of.
  void write_later(std::function<std::string()> text);
  /// Writes a text given in Shift-JIS and UTF-8 in the console's own encoding.
  void write_localized(std::string_view shift_jis, std::string_view utf8);
  /// Writes "peltrak: ", the formatted message and a line end to standard error, after
  /// handing what is buffered to the console, so that the two keep their order on a screen.
  void warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// Hands everything buffered to the console.
  void flush();

 private:
  ConsoleSink& sink_;
  ByteSink* diagnostics_;
  std::string buffer_;
  std::vector<std::pair<std::size_t, std::function<std::string()>>> later_;  // by offset
};

/// How a Windows console wants localised texts: by its output code page, 932 as Shift-JIS,
/// 65001 as UTF-8, any other through the wide-character write. Output that is no console
/// (a file or a pipe) gets the Shift-JIS bytes, as MS-DOS wrote them.
ConsoleEncoding windows_console_encoding(bool is_console, unsigned code_page);

/// How a Windows standard handle takes the program's text, which is in the ANSI code page.
enum class WindowsTextOutput {
  kTextFile,  // a file or a pipe: each LF goes out as CR LF, as MS-DOS text mode wrote it
  kBytes,     // a console whose code page is the ANSI code page: the bytes as they are
  kWide,      // a console of another code page: converted, so that names show as typed
};

/// The way to write to a standard handle: a console (`is_console`) of `console_code_page` on
/// a system whose ANSI code page is `ansi_code_page`, or a file or a pipe.
WindowsTextOutput windows_text_output(bool is_console, unsigned console_code_page,
                                      unsigned ansi_code_page);

/// `text` as a text-mode write puts it in a file: each LF as CR LF, every other byte as it is.
std::string with_dos_line_ends(std::string_view text);

}  // namespace peltrak

#endif  // PELTRAK_PLATFORM_CONSOLE_H_
