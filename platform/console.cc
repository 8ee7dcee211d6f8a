// Buffered console output; see console.h.
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>

namespace peltrak {

void Console::write(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= 8192) flush();
}

void Console::printf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  int size = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (size < 0) return;
  // size leaves out the terminating zero, so 1023 bytes still fit in text and 1024 take the second
  // pass.
  if (static_cast<std::size_t>(size) < sizeof text) {
    write(std::string_view(text, static_cast<std::size_t>(size)));
    return;
  }
  std::string long_text(static_cast<std::size_t>(size) + 1, '\0');
  // The first vsnprintf used up args, so the list has to be started again.
  va_start(args, format);
  std::vsnprintf(long_text.data(), long_text.size(), format, args);
  va_end(args);
  long_text.pop_back();
  write(long_text);
}

void Console::write_later(std::function<std::string()> text) {
  // The offset marks the place: with "abcd" buffered it is 4, and later writes land behind it.
  later_.emplace_back(buffer_.size(), std::move(text));
  if (later_.size() >= 256) flush();
}

void Console::write_localized(std::string_view shift_jis, std::string_view utf8) {
  // The sink is written directly below, so buffered text must go out first to keep the order.
  flush();
  sink_.write_localized(shift_jis, utf8);
}

void Console::flush() {
  if (!later_.empty()) {
    std::string text;
    std::size_t from = 0;
    for (auto& [at, later] : later_) {
      // Offsets count bytes of buffer_ and never fall, so one pass splices everything into a new
      // string; inserting into buffer_ itself would shift the offsets still to come.
      text.append(buffer_, from, at - from);
      text += later();
      from = at;
    }
    text.append(buffer_, from);
    later_.clear();
    buffer_.swap(text);
  }
  if (buffer_.empty()) return;
  sink_.write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

ConsoleEncoding windows_console_encoding(bool is_console, unsigned code_page) {
  if (!is_console || code_page == 932) return ConsoleEncoding::kShiftJis;
  if (code_page == 65001) return ConsoleEncoding::kUtf8;
  return ConsoleEncoding::kWide;
}

}  // namespace peltrak
