// Lines for stage tests that hold exactly their own bytes: each one lives in a
// heap block of its exact length, so a read past its end is a fault the address
// sanitizer reports, not a silent look at neighbouring bytes.
#ifndef PELTRAK_TESTS_SUPPORT_EXACT_LINE_H_
#define PELTRAK_TESTS_SUPPORT_EXACT_LINE_H_

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "text/text_stream.h"

namespace peltrak::testing {

/// A copy of a line in a block of exactly its size.
class ExactLine {
 public:
  explicit ExactLine(std::string_view text)
      : bytes_(new char[text.size() ? text.size() : 1]), size_(text.size()) {
    std::memcpy(bytes_.get(), text.data(), text.size());
  }
  LineView view() const { return LineView{bytes_.get(), size_, false}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

/// A line buffer as long as the longest read, which keeps the bytes of a longer line read
/// into it before: a shorter line must end at its own end.
class LineBuffer {
 public:
  /// Copies a line in, as much as fits.
  void assign(const LineView& line) {
    size_ = line.size < text_.size() ? line.size : text_.size();
    std::memcpy(text_.data(), line.data, size_);
  }
  LineView view() const { return LineView{text_.data(), size_, false}; }

 private:
  std::array<char, kMaxLine + 1> text_{};
  std::size_t size_ = 0;
};

/// `text` with `insert` written over it from column `col`, padded with `fill` up to there.
inline std::string at_column(std::string text, std::size_t col, std::string_view insert,
                             char fill = 'x') {
  if (text.size() < col) text.resize(col, fill);
  text.replace(col, std::min(insert.size(), text.size() - col), insert);
  return text;
}

}  // namespace peltrak::testing

#endif  // PELTRAK_TESTS_SUPPORT_EXACT_LINE_H_
