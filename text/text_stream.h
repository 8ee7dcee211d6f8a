// Text-mode streams in the manner of MS-DOS, over raw byte streams.
//
// Reading turns CR LF into LF, keeps a lone CR as data and ends the text at a Ctrl-Z
// (0x1A) that only Ctrl-Z, CR and LF bytes follow, the padding of a closed log; a Ctrl-Z that
// more text follows (two captures joined) is handed out as a line of its own, and the text
// after it is read on. Lines are cut as a 512-byte fgets buffer cuts them: at most
// 511 bytes a read, the LF included when it fits, a longer line in pieces. Any byte,
// NUL included, is data. Writing turns LF into CR LF. Both sides work on large
// blocks, never a system call or an allocation per line: this is the hot path.
// Lines are handed out in place, inside the read buffer, and the line read before the
// current one stays valid too, so the pass needs no copy for its look-ahead. A writer
// over a sink of the write pool hands its full blocks over instead of writing them itself.
// Lines that lie one after another in the read buffer and go to one writer are taken by it
// as one run, copied in one piece when the run ends, rather than line by line.
#ifndef PELTRAK_TEXT_TEXT_STREAM_H_
#define PELTRAK_TEXT_TEXT_STREAM_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace peltrak {

/// One line as a text-mode read returns it; valid until the next read.
struct LineView {
  const char* data = nullptr;
  std::size_t size = 0;
  bool cut = false;  // the line goes on in the next read
  // The line ended in CR LF: its LF stands where the CR was read, and the LF read follows it.
  bool ended_in_cr_lf = false;

  /// True when column `col` holds a character of the line and it is `c`.
  bool has(std::size_t col, char c) const { return col < size && data[col] == c; }
  /// True when the line begins with `prefix`.
  bool begins_with(std::string_view prefix) const {
    return size >= prefix.size() && std::string_view(data, prefix.size()) == prefix;
  }
  std::string_view text() const { return {data, size}; }
  /// True when the line is a Ctrl-Z inside the text: no other line holds one.
  bool is_ctrl_z() const { return size == 1 && data[0] == 0x1A; }
};

/// Ctrl-Z, which ends a text when only padding follows it, and which the pass writes at the
/// end of the remainder.
inline constexpr char kCtrlZ = 0x1A;

/// How far past a Ctrl-Z the reader looks for text: a Ctrl-Z followed by this many bytes of
/// Ctrl-Z, CR and LF ends the text, whatever comes after them.
inline constexpr std::size_t kCtrlZLookAhead = 64 * 1024;

/// The longest line a single read returns, as with a 512-byte buffer.
inline constexpr std::size_t kMaxLine = 511;

/// The size of a read or a write: large enough that system calls cost little, small
/// enough to keep the whole program within a few MiB.
inline constexpr std::size_t kBlock = 128 * 1024;

/// How many bytes after the bytes read LineReader's buffer holds, so that its search for line
/// ends may read a whole stretch past them.
inline constexpr std::size_t kLineSlack = 128;

class TextWriter;

/// Reads text-mode lines from a byte source.
class LineReader {
 public:
  /// Reads from `source` in blocks of kBlock bytes, lines of at most kMaxLine bytes a read.
  explicit LineReader(ByteSource& source) : LineReader(source, kMaxLine, kBlock) {}

  /// The next line; false at the end of the text (end of file, the Ctrl-Z that ends the
  /// text, or a read error). A Ctrl-Z that more text follows comes as a line of one byte, the
  /// Ctrl-Z (is_ctrl_z()), and only from next_after_refill(); it and the piece of a line
  /// before it are cut, so that the line ends of the text alone number its lines. A Ctrl-Z
  /// ends the text when nothing but Ctrl-Z, CR and LF bytes follows it to the end of the
  /// source, or for the kCtrlZLookAhead bytes after it.
  /// The line stays valid until the second call after this one.
  bool next(LineView* line) { return next_in_buffer(line) || next_after_refill(line); }
  /// The next line, when it lies whole in the bytes read; false when it takes another read
  /// first, which moves the bytes of the lines returned before: next_after_refill() then.
  bool next_in_buffer(LineView* line) { return split_line(line); }
  /// The next line after reading more, or a Ctrl-Z that more text follows; false at the end
  /// of the text.
  bool next_after_refill(LineView* line);
  /// Takes the plain lines that follow the line returned last, as the bytes they are: every
  /// line that ends in CR LF and of which no piece a read returns (the line itself, or each
  /// piece of a longer one) begins with one of the bytes `stop_bytes` marks, up to the first
  /// line that is not so, or that does not lie whole in the bytes read. Returns those bytes,
  /// unchanged (CR LF as read), and sets
  /// `*line_ends` to the number of lines; empty when the next line is not plain. After a
  /// stretch that is not empty the line returned last is none (last() and then previous()
  /// are empty), and the next line is the one after the stretch. The bytes stay valid until
  /// the next read that moves them, as a line's do.
  std::string_view take_plain_lines(const std::array<bool, 256>& stop_bytes,
                                    std::size_t* line_ends);
  /// The line returned last; empty before the first line.
  const LineView& last() const { return last_; }
  /// The line returned before that one; empty until two lines were read.
  const LineView& previous() const { return previous_; }
  /// True when the text ended because a read failed.
  bool read_failed() const { return error_.failed(); }
  /// Once the lines are read: writes every byte after the Ctrl-Z that ended the text to `out`
  /// unchanged, reading the source to its end, and returns how many there were (none when
  /// the text did not end at a Ctrl-Z). A failed read sets read_failed(). The lines returned
  /// before are no longer valid.
  std::uint64_t copy_after_end_mark(TextWriter& out);
  /// The error of the failed read.
  const OsError& error() const { return error_; }

 protected:
  /// Reads lines of at most `max_line` bytes a read, in blocks of `block` bytes (at least
  /// room for two such lines); the tests make both small (tests/support/sized_line_reader.h)
  /// to reach a cut line and a refill with a few bytes.
  LineReader(ByteSource& source, std::size_t max_line, std::size_t block);

 private:
  // Cuts the next line from the bytes read; false when more bytes are needed first.
  bool split_line(LineView* line) {
    char* start = buffer_.get() + begin_;
    std::size_t available = end_ - begin_;
    std::size_t lf = next_line_feed();
    std::size_t size, consumed;
    bool cut = false;
    bool cr_lf = false;
    if (lf - begin_ <= max_line_ && lf != end_) {
      // The LF is at most max_line_ bytes on, so a line ended by CR LF always fits.
      std::size_t at = lf - begin_;
      if (at != 0 && start[at - 1] == '\r') {
        start[at - 1] = '\n';  // the line ends with the LF written over the CR
        size = at;
        consumed = at + 1;
        cr_lf = true;
      } else if (at < max_line_) {
        size = consumed = at + 1;
      } else {
        size = consumed = max_line_;
        cut = true;
      }
      next_lf_ += !cut;
    } else if (available > max_line_ || (at_end_ && available != 0)) {
      size = consumed = available < max_line_ ? available : max_line_;
      cut = size == max_line_;
    } else {
      return false;
    }
    begin_ += consumed;
    previous_ = last_;
    LineView piece{start, size, cut, cr_lf};
    last_ = piece;
    *line = piece;
    return true;
  }
  // The offset of the first LF at or after begin_ in the bytes read, or end_ when they hold
  // none; indexes the next stretch of bytes when the index is used up.
  std::size_t next_line_feed() {
    while (next_lf_ == lf_count_) {
      if (indexed_ == end_) return end_;
      index_line_feeds();
    }
    return lf_[next_lf_];
  }
  void index_line_feeds();
  void pass_line_feeds_before(std::size_t offset);
  bool is_plain_line(std::size_t start, std::size_t lf,
                     const std::array<bool, 256>& stop_bytes) const;
  bool refill();
  std::size_t move_kept_bytes(std::size_t read_end);
  bool next_at_ctrl_z(LineView* line);
  bool text_follows_ctrl_z();
  bool hand_out_piece(LineView* line, std::size_t size);

  ByteSource& source_;
  std::size_t max_line_;
  std::size_t block_;                    // the size of every read
  std::unique_ptr<char[]> buffer_;       // a block, room for two lines kept from the last, the
                                         // look-ahead past a Ctrl-Z, and kLineSlack bytes that
                                         // may be read past the end
  std::size_t begin_ = 0;                // first raw byte not yet returned
  std::size_t end_ = 0;                  // end of the raw bytes read (up to a Ctrl-Z)
  std::unique_ptr<std::uint32_t[]> lf_;  // offsets of the LFs in a stretch of the bytes read
  std::size_t lf_count_ = 0;
  std::size_t next_lf_ = 0;     // the first of them not yet passed
  std::size_t indexed_ = 0;     // the bytes before this offset are indexed
  LineView last_;               // the line the last call returned, in buffer_
  LineView previous_;           // the line before it
  bool at_end_ = false;         // nothing more will come from the source
  OsError error_;               // of the failed read, if one failed
  bool read_ctrl_z_ = false;    // the text ended at a Ctrl-Z
  std::size_t tail_begin_ = 0;  // the bytes read after that Ctrl-Z, in buffer_
  std::size_t tail_end_ = 0;    // the end of the bytes read, past end_ while ctrl_z_ is set
  // The Ctrl-Z at end_ not yet passed, at which the bytes read stop; kNoCtrlZ when none.
  static constexpr std::size_t kNoCtrlZ = static_cast<std::size_t>(-1);
  std::size_t ctrl_z_ = kNoCtrlZ;
  std::size_t text_after_ = 0;  // a byte after ctrl_z_ that is no padding, once one was found
};

/// Writes text-mode output to a byte sink, buffered; the close tells the first error. Over a
/// sink with blocks of its own (the write pool's) it fills the sink's blocks and hands them
/// over whole, and the outcome of the writes may be known only after the close.
class TextWriter {
 public:
  /// Writes to `sink` in blocks of `block` bytes, or in the sink's own blocks if it has any.
  explicit TextWriter(std::unique_ptr<ByteSink> sink, std::size_t block = kBlock);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  /// Writes the bytes with each LF as CR LF.
  void write(std::string_view text);
  /// Writes a line that LineReader returned (an LF, if any, only at its end), each LF as CR LF,
  /// in a run: the lines added
  /// one after another that lie one after another in the reader's buffer are copied in one
  /// piece, as read, once the run ends: at a line that does not follow on, at any other write
  /// or the close, at end_run(), or after kRunLineEnds lines ended in CR LF. A lone LF, which
  /// is written as CR LF, ends the run before it. The reader's bytes must stay as they are
  /// until the run ends: end_run() comes before a read that moves them.
  void add_to_run(const LineView& line) {
    if (line.size == 0) return;
    if (line.data != run_end_) start_run(line.data);
    if (line.ended_in_cr_lf) {
      // The CR read lies under the line's LF, the LF read after it.
      run_crs_[run_cr_count_++] =
          static_cast<std::uint32_t>(line.data + line.size - 1 - run_begin_);
      run_end_ = line.data + line.size + 1;
      if (run_cr_count_ == kRunLineEnds) end_run();
    } else if (line.data[line.size - 1] == '\n') {
      end_run_at_lone_lf(line);
    } else {
      run_end_ = line.data + line.size;  // a piece of a longer line, or the last line
    }
  }
  /// Adds `bytes`, which lie in the reader's buffer after the lines of the run and are written
  /// as they stand (LineReader::take_plain_lines), to the run.
  void add_raw_to_run(std::string_view bytes) {
    if (bytes.empty()) return;
    if (bytes.data() != run_end_) start_run(bytes.data());
    run_end_ = bytes.data() + bytes.size();
  }
  /// Copies the lines of the run, if any, into the buffer; the run then lies in no bytes.
  void end_run() {
    if (run_end_ != run_begin_) write_run();
  }
  /// Writes one byte unchanged (the closing Ctrl-Z).
  void write_raw(char byte);
  /// Writes bytes unchanged after those held, handing them to the sink from where they lie:
  /// for a long copy (the text after the end mark).
  void write_raw(std::string_view bytes);
  /// Flushes and closes the sink, waiting for a sink that writes on other threads: the first
  /// error of the writes or the close, or none. Called again, gives the same error.
  OsError close();
  /// Flushes and queues the close; the outcome is the first error of the writes or the
  /// close, or none. A sink that writes on the caller's thread closes at once.
  CloseOutcome close_later();

 private:
  void flush();
  void put(const char* data, std::size_t size);
  // Ends the run and starts an empty one at `at`.
  void start_run(const char* at) {
    end_run();
    run_begin_ = run_end_ = at;
  }
  void write_run();
  void end_run_at_lone_lf(const LineView& line);

  // The most line ends a run holds: its CRs are put back from a list of this length.
  static constexpr std::size_t kRunLineEnds = 512;

  std::unique_ptr<ByteSink> sink_;
  std::size_t capacity_;
  // Left uninitialised: bytes past used_ are never written out. The sink's, if it has
  // blocks of its own.
  ByteSink::Block buffer_;
  std::size_t used_ = 0;
  bool closed_ = false;
  CloseOutcome outcome_;             // of the close
  const char* run_begin_ = nullptr;  // the run: lines read, not yet copied into the buffer
  const char* run_end_ = nullptr;
  std::uint32_t run_crs_[kRunLineEnds];  // where in the run a CR read lies under an LF
  std::size_t run_cr_count_ = 0;
};

}  // namespace peltrak

#endif  // PELTRAK_TEXT_TEXT_STREAM_H_
