// Text-mode streams in the manner of MS-DOS, over raw byte streams.
//
// Reading turns CR LF into LF, keeps a lone CR as data and stops for good at the
// first Ctrl-Z (0x1A). Lines are cut as a 512-byte fgets buffer cuts them: at most
// 511 bytes a read, the LF included when it fits, a longer line in pieces. Any byte,
// NUL included, is data. Writing turns LF into CR LF. Both sides work on large
// blocks, never a system call or an allocation per line: this is the hot path.
#ifndef PELTRAK_PLATFORM_TEXT_STREAM_H_
#define PELTRAK_PLATFORM_TEXT_STREAM_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace peltrak {

/// One line as a text-mode read returns it; valid until the next read.
struct LineView {
  const char* data = nullptr;
  std::size_t size = 0;
  bool cut = false;  // the line goes on in the next read

  /// True when column `col` holds a character of the line and it is `c`.
  bool has(std::size_t col, char c) const { return col < size && data[col] == c; }
  /// True when the line begins with `prefix`.
  bool begins_with(std::string_view prefix) const {
    return size >= prefix.size() && std::string_view(data, prefix.size()) == prefix;
  }
  std::string_view text() const { return {data, size}; }
};

/// The longest line a single read returns, as with a 512-byte buffer.
inline constexpr std::size_t kMaxLine = 511;

/// Reads text-mode lines from a byte source.
class LineReader {
 public:
  /// Reads from `source`; `max_line` and `block` are only made small by tests.
  explicit LineReader(ByteSource& source, std::size_t max_line = kMaxLine,
                      std::size_t block = 256 * 1024);

  /// The next line; false at the end of the text (end of file, Ctrl-Z or a read error).
  bool next(LineView* line);
  /// True when the text ended because a read failed.
  bool read_failed() const { return read_failed_; }
  /// The error of the failed read.
  const OsError& error() const { return source_.error(); }

 private:
  bool refill();
  void translate(std::size_t from);

  ByteSource& source_;
  std::size_t max_line_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;    // first byte of translated text not yet returned
  std::size_t end_ = 0;      // end of translated text
  std::size_t raw_end_ = 0;  // end of raw bytes held back (at most one CR)
  bool at_end_ = false;      // nothing more will come from the source
  bool read_failed_ = false;
};

/// Writes text-mode output to a byte sink, buffered; remembers the first error.
class TextWriter {
 public:
  explicit TextWriter(std::unique_ptr<ByteSink> sink, std::size_t block = 256 * 1024);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  /// Writes the bytes with each LF as CR LF.
  void write(std::string_view text);
  /// Writes one byte unchanged (the closing Ctrl-Z).
  void write_raw(char byte);
  /// Flushes and closes the sink; false when any write or the close failed.
  bool close();
  /// True once a write has failed.
  bool failed() const { return failed_; }
  /// The first error.
  const OsError& error() const;

 private:
  void flush();
  void put(const char* data, std::size_t size);

  std::unique_ptr<ByteSink> sink_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
  bool closed_ = false;
  OsError close_error_;
};

}  // namespace peltrak

#endif  // PELTRAK_PLATFORM_TEXT_STREAM_H_
