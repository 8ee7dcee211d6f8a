// Text-mode streams in the manner of MS-DOS, over raw byte streams.
//
// Reading turns CR LF into LF, keeps a lone CR as data and stops for good at the
// first Ctrl-Z (0x1A). Lines are cut as a 512-byte fgets buffer cuts them: at most
// 511 bytes a read, the LF included when it fits, a longer line in pieces. Any byte,
// NUL included, is data. Writing turns LF into CR LF. Both sides work on large
// blocks, never a system call or an allocation per line: this is the hot path.
// Lines are handed out in place, inside the read buffer, and the line read before the
// current one stays valid too, so the pass needs no copy for its look-ahead.
#ifndef PELTRAK_PLATFORM_TEXT_STREAM_H_
#define PELTRAK_PLATFORM_TEXT_STREAM_H_

#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <string_view>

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

/// The size of a read or a write: large enough that system calls cost little, small
/// enough to keep the whole program within a few MiB.
inline constexpr std::size_t kBlock = 128 * 1024;

/// The first LF in the `size` bytes at `text`, or null. With SSE2 it reads in steps of 16
/// bytes and may look at up to 16 bytes past the end, which the caller must own. Lines are
/// short, and for them this is several times quicker than a call of memchr.
inline const char* find_line_feed(const char* text, std::size_t size) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  std::size_t i = 0;
  for (;; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    if (i + 16 > size) {
      mask &= (1u << (size - i)) - 1;  // only the bytes within `size` count
      return mask != 0 ? text + i + __builtin_ctz(mask) : nullptr;
    }
    if (mask != 0) return text + i + __builtin_ctz(mask);
  }
#else
  return static_cast<const char*>(std::memchr(text, '\n', size));
#endif
}

/// Reads text-mode lines from a byte source.
class LineReader {
 public:
  /// Reads from `source`; `max_line` and `block` are only made small by tests.
  explicit LineReader(ByteSource& source, std::size_t max_line = kMaxLine,
                      std::size_t block = kBlock);

  /// The next line; false at the end of the text (end of file, Ctrl-Z or a read error).
  /// The line stays valid until the second call after this one.
  bool next(LineView* line) { return split_line(line) || next_after_refill(line); }
  /// The line the last call of next() returned; empty before the first line.
  const LineView& last() const { return last_; }
  /// The line returned before that one; empty until two lines were read.
  const LineView& previous() const { return previous_; }
  /// True when the text ended because a read failed.
  bool read_failed() const { return read_failed_; }
  /// The error of the failed read.
  const OsError& error() const { return source_.error(); }

 private:
  // Cuts the next line from the bytes read; false when more bytes are needed first.
  bool split_line(LineView* line) {
    char* start = buffer_.get() + begin_;
    std::size_t available = end_ - begin_;
    std::size_t window = available <= max_line_ ? available : max_line_ + 1;
    const char* lf = find_line_feed(start, window);
    std::size_t size, consumed;
    bool cut = false;
    if (lf) {
      // The LF is at most max_line_ bytes on, so a line ended by CR LF always fits.
      std::size_t at = static_cast<std::size_t>(lf - start);
      if (at != 0 && start[at - 1] == '\r') {
        start[at - 1] = '\n';  // the line ends with the LF written over the CR
        size = at;
        consumed = at + 1;
      } else if (at < max_line_) {
        size = consumed = at + 1;
      } else {
        size = consumed = max_line_;
        cut = true;
      }
    } else if (available > max_line_ || (at_end_ && available != 0)) {
      size = consumed = available < max_line_ ? available : max_line_;
      cut = size == max_line_;
    } else {
      return false;
    }
    begin_ += consumed;
    previous_ = last_;
    LineView piece{start, size, cut};
    last_ = piece;
    *line = piece;
    return true;
  }
  bool next_after_refill(LineView* line);
  bool refill();

  ByteSource& source_;
  std::size_t max_line_;
  std::size_t block_;               // the size of every read
  std::unique_ptr<char[]> buffer_;  // a block, room for two lines kept from the last, and
                                    // 16 bytes that find_line_feed may look at
  std::size_t begin_ = 0;           // first raw byte not yet returned
  std::size_t end_ = 0;             // end of the raw bytes read (up to a Ctrl-Z)
  LineView last_;                   // the line the last call returned, in buffer_
  LineView previous_;               // the line before it
  bool at_end_ = false;             // nothing more will come from the source
  bool read_failed_ = false;
};

/// Writes text-mode output to a byte sink, buffered; remembers the first error.
class TextWriter {
 public:
  explicit TextWriter(std::unique_ptr<ByteSink> sink, std::size_t block = kBlock);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  /// Writes the bytes with each LF as CR LF.
  void write(std::string_view text);
  /// Writes a line as LineReader returns it (an LF, if any, only at its end), LF as CR LF.
  void write_line(const LineView& line) {
    if (line.size == 0) return;
    std::size_t body = line.size;
    bool ends_in_lf = line.data[body - 1] == '\n';
    body -= ends_in_lf;
    if (capacity_ - used_ < body + 2) return write_line_across_blocks(line);
    char* out = buffer_.get() + used_;
    std::memcpy(out, line.data, body);
    out[body] = '\r';  // room was made for the CR LF; it counts only after an LF
    out[body + 1] = '\n';
    used_ += body + (ends_in_lf ? 2 : 0);
  }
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
  void write_line_across_blocks(const LineView& line);

  std::unique_ptr<ByteSink> sink_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;  // left uninitialised: only what is written is touched
  std::size_t used_ = 0;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace peltrak

#endif  // PELTRAK_PLATFORM_TEXT_STREAM_H_
