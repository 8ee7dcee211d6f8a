// Buffered console output. Every message of the program goes through one Console:
// the console texts to standard output, the program's own warnings to standard
// error. The buffer is handed on before each warning and before a child process
// starts, so that on a screen everything reads in the order the program wrote it.
#ifndef PELTRAK_TEXT_CONSOLE_H_
#define PELTRAK_TEXT_CONSOLE_H_

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace peltrak {

/// Standard output with a buffer and printf-style messages, and standard error for the
/// program's own warnings.
class Console {
 public:
  /// Writes to `sink`; warnings go to `diagnostics`, or nowhere when it is null.
  explicit Console(ConsoleSink& sink, ByteSink* diagnostics = nullptr)
      : sink_(sink), diagnostics_(diagnostics) {}
  ~Console() {
    flush();
    if (!pending_.empty()) flush_warnings();
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  /// Writes bytes as they are.
  void write(std::string_view text);
  /// Writes a formatted message.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// Writes a text given in Shift-JIS and UTF-8 in the console's own encoding.
  void write_localized(std::string_view shift_jis, std::string_view utf8);
  /// Writes "peltrak: ", the formatted message and a line end to standard error, after
  /// handing what is buffered to the console, so that the two keep their order on a screen.
  /// Given while a console line is unfinished, the warning waits for that line's end.
  void warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// Hands everything buffered to the console, then the warnings that wait for its line end.
  void flush_warnings();
  /// Hands everything buffered to the console.
  void flush();

 private:
  ConsoleSink& sink_;
  ByteSink* diagnostics_;
  std::string buffer_;
  std::string pending_;        // warnings given in the middle of a console line
  bool at_line_start_ = true;  // the console's last byte so far ends a line
};

}  // namespace peltrak

#endif  // PELTRAK_TEXT_CONSOLE_H_
