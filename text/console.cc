// Buffered console output; see console.h.
#include "text/console.h"

#include <cstdarg>
#include <cstdio>

namespace peltrak {

void Console::write(std::string_view text) {
  buffer_.append(text);
  if (!text.empty()) at_line_start_ = text.back() == '\n';
  if (!pending_.empty() && at_line_start_) flush_warnings();
  if (buffer_.size() >= 8192) flush();
}

namespace {

// The formatted text; empty when the format could not be applied.
std::string format_text(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  char text[1024];
  int size = std::vsnprintf(text, sizeof text, format, args);
  std::string result;
  if (size >= 0 && static_cast<std::size_t>(size) < sizeof text) {
    result.assign(text, static_cast<std::size_t>(size));
  } else if (size >= 0) {
    result.resize(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(result.data(), result.size(), format, again);
    result.pop_back();
  }
  va_end(again);
  return result;
}

}  // namespace

void Console::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  write(text);
}

void Console::warn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = "peltrak: " + format_text(format, args) + "\n";
  va_end(args);
  if (!diagnostics_) return;
  pending_ += text;
  if (at_line_start_) flush_warnings();
}

void Console::flush_warnings() {
  flush();
  if (pending_.empty() || !diagnostics_) return;
  // Standard error that cannot be written has nowhere left to say so.
  (void)diagnostics_->write(pending_.data(), pending_.size());
  pending_.clear();
}

void Console::write_localized(std::string_view shift_jis, std::string_view utf8) {
  flush();
  // As with flush(): a console that cannot be written to has no one to tell.
  (void)sink_.write_localized(shift_jis, utf8);
}

void Console::flush() {
  if (buffer_.empty()) return;
  // A console that cannot be written to has no one to tell; the run goes on.
  (void)sink_.write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

}  // namespace peltrak
