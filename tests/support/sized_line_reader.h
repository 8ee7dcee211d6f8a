// A line reader with lines and blocks of the test's own size, so that a cut line, a
// refill and a line kept across it show with a few bytes of text.
#ifndef PELTRAK_TESTS_SUPPORT_SIZED_LINE_READER_H_
#define PELTRAK_TESTS_SUPPORT_SIZED_LINE_READER_H_

#include <cstddef>

#include "text/text_stream.h"

namespace peltrak {

/// A LineReader whose longest line and block are given.
class SizedLineReader : public LineReader {
 public:
  /// Reads from `source` lines of at most `max_line` bytes a read, in blocks of `block`.
  SizedLineReader(ByteSource& source, std::size_t max_line, std::size_t block)
      : LineReader(source, max_line, block) {}
};

}  // namespace peltrak

#endif  // PELTRAK_TESTS_SUPPORT_SIZED_LINE_READER_H_
