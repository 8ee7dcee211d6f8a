// Text-mode reading and writing; see text_stream.h.
//
// The reader keeps the raw bytes of one block in its buffer and cuts lines there
// without moving them: a CR LF becomes LF by writing the LF over the CR and
// skipping the LF behind it. A CR at the end of the bytes read so far is judged once
// the next byte is known. A refill keeps the line last returned, so that it can
// still serve as the previous line, and the bytes not yet returned: at most two
// lines, for which the buffer has room beyond one block. Every read asks for one
// whole block, so reads stay aligned to the block in the file.
//
// Line ends are not searched for line by line: the offsets of all LFs in a stretch
// of the bytes read are listed at once, 64 bytes at a time and with no branch that
// depends on where the LFs fall, and each line then takes the next offset. Lines of
// varying length would otherwise cost a mispredicted branch each.
//
// A Ctrl-Z is looked for once a block, with memchr: the bytes read stop at it, and only
// when the lines before it are handed out is it judged, by the bytes after it, which are
// already in the buffer as a rule; the buffer has room to read on past it to its look-ahead.
// Lines are cut as ever between Ctrl-Zs.
//
// A writer's run is a stretch of the reader's buffer: a line ended by CR LF lies there as
// its bytes with an LF over the CR, and the LF read after it, so the run is copied whole
// and the CRs are put back in the copy, from a list of where they lie. A lone LF takes
// one byte more when written and ends the run; a piece of a long line, a lone CR and the
// last line without a line end lie there as they are written.
#include "text/text_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace peltrak {

namespace {

// The bytes indexed at a time: the index stays small however many LFs a block holds.
constexpr std::size_t kIndexStretch = 4096;

// One bit for each of the 64 bytes at `text` that is an LF, the first byte lowest.
inline std::uint64_t line_feed_bits(const char* text) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  std::uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * i));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    bits |= static_cast<std::uint64_t>(mask) << (16 * i);
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= static_cast<std::uint64_t>(text[i] == '\n') << i;
  return bits;
#endif
}

}  // namespace

LineReader::LineReader(ByteSource& source, std::size_t max_line, std::size_t block)
    : source_(source),
      max_line_(max_line),
      block_(block < 2 * (max_line + 2) ? 2 * (max_line + 2) : block),
      buffer_(new char[block_ + 2 * (max_line + 2) + kCtrlZLookAhead + kLineSlack]()),
      lf_(new std::uint32_t[kIndexStretch + 2]) {}

// Lists the offsets of the LFs in the next stretch of the bytes read. Two offsets are
// stored for every 64 bytes whether or not they hold so many, and only the real ones are
// counted; the loop after them runs only for a 64-byte piece of more than two line ends,
// which text of ordinary lines seldom has.
void LineReader::index_line_feeds() {
  const char* base = buffer_.get();
  std::size_t from = indexed_;
  std::size_t to = end_ - from > kIndexStretch ? from + kIndexStretch : end_;
  std::uint32_t* out = lf_.get();
  std::size_t count = 0;
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  for (std::size_t at = from; at < to; at += 64) {
    std::uint64_t bits = line_feed_bits(base + at);  // may look past `to`, into owned bytes
    if (to - at < 64) bits &= (std::uint64_t{1} << (to - at)) - 1;
    auto offset = static_cast<std::uint32_t>(at);
    for (int i = 0; i < 2; ++i) {
      out[count] = offset + static_cast<std::uint32_t>(__builtin_ctzll(bits | kTop));
      count += bits != 0;
      bits &= bits - 1;
    }
    for (; bits != 0; bits &= bits - 1)
      out[count++] = offset + static_cast<std::uint32_t>(__builtin_ctzll(bits));
  }
  lf_count_ = count;
  next_lf_ = 0;
  indexed_ = to;
}

// Passes the LFs of the index that stand before `offset`, the next byte to be cut; an index
// that ends before it starts anew there.
void LineReader::pass_line_feeds_before(std::size_t offset) {
  if (indexed_ <= offset) {
    lf_count_ = next_lf_ = 0;
    indexed_ = offset;
    return;
  }
  while (next_lf_ != lf_count_ && lf_[next_lf_] < offset) ++next_lf_;
}

// True when the line from `start` to its LF at `lf` is written as it stands: it ends in CR
// LF, and neither it nor any piece of it that a read cuts off begins with a stop byte.
bool LineReader::is_plain_line(std::size_t start, std::size_t lf,
                               const std::array<bool, 256>& stop_bytes) const {
  const char* base = buffer_.get();
  if (lf == start || base[lf - 1] != '\r') return false;
  for (std::size_t piece = start;; piece += max_line_) {
    if (stop_bytes[static_cast<unsigned char>(base[piece])]) return false;
    if (lf - piece <= max_line_) return true;  // the piece that ends the line, its CR in it
  }
}

// Goes over the LFs of the bytes from begin_, 64 bytes at a time as the index does, each
// ending the line that began after the one before; stops at the first line that is not
// plain, or where the bytes read end.
std::string_view LineReader::take_plain_lines(const std::array<bool, 256>& stop_bytes,
                                              std::size_t* line_ends) {
  const char* base = buffer_.get();
  std::size_t line_start = begin_, ends = 0;
  bool plain = true;
  for (std::size_t at = begin_; plain && at < end_; at += 64) {
    std::uint64_t lfs = line_feed_bits(base + at);  // may look past end_, into owned bytes
    if (end_ - at < 64) lfs &= (std::uint64_t{1} << (end_ - at)) - 1;
    for (; lfs != 0; lfs &= lfs - 1) {
      std::size_t lf = at + static_cast<std::size_t>(__builtin_ctzll(lfs));
      if (!is_plain_line(line_start, lf, stop_bytes)) {
        plain = false;
        break;
      }
      line_start = lf + 1;
      ++ends;
    }
  }
  *line_ends = ends;
  if (line_start == begin_) return {};
  std::string_view stretch(base + begin_, line_start - begin_);
  begin_ = line_start;
  pass_line_feeds_before(begin_);
  previous_ = last_;
  last_ = LineView{};
  return stretch;
}

// Moves the bytes from the line returned last (or the first not yet returned) on, up to
// `read_end`, to the front of the buffer; returns how far they moved. Every LF read so far has
// been passed, so the index holds nothing that moves.
std::size_t LineReader::move_kept_bytes(std::size_t read_end) {
  char* base = buffer_.get();
  std::size_t keep = last_.size != 0 ? static_cast<std::size_t>(last_.data - base) : begin_;
  if (keep != 0) {
    std::memmove(base, base + keep, read_end - keep);
    begin_ -= keep;
    end_ -= keep;
    indexed_ -= keep;
    if (last_.size != 0) last_.data -= keep;
  }
  return keep;
}

// Moves the kept bytes to the front and reads one more block; false once the source is done.
// The bytes read stop at a Ctrl-Z in the block, which next_at_ctrl_z() then judges.
bool LineReader::refill() {
  if (at_end_) return false;
  move_kept_bytes(end_);
  char* base = buffer_.get();
  Result<std::size_t> read = source_.read(base + end_, block_);
  if (!read.ok() || read.value() == 0) {
    at_end_ = true;
    error_ = read.error();
    return true;
  }
  std::size_t got = read.value();
  const void* z = std::memchr(base + end_, kCtrlZ, got);
  if (z) {
    tail_end_ = end_ + got;
    end_ = static_cast<std::size_t>(static_cast<const char*>(z) - base);
    ctrl_z_ = end_;
    text_after_ = 0;
  } else {
    end_ += got;
  }
  return true;
}

namespace {

// True for the bytes that pad a closed log after its Ctrl-Z: more Ctrl-Zs, CRs and LFs.
bool is_padding(char c) {
  return c == kCtrlZ || c == '\r' || c == '\n';
}

}  // namespace

// True when a byte other than padding follows the Ctrl-Z at ctrl_z_ within kCtrlZLookAhead
// bytes; reads on, keeping every byte, as far as that takes. A read that fails or finds the
// source done leaves it false: the text ends at the Ctrl-Z, as it would at that end.
bool LineReader::text_follows_ctrl_z() {
  if (text_after_ > ctrl_z_) return true;  // found for an earlier Ctrl-Z, which it follows too
  std::size_t from = ctrl_z_ + 1;
  for (;;) {
    std::size_t limit = ctrl_z_ + 1 + kCtrlZLookAhead;
    std::size_t stop = tail_end_ < limit ? tail_end_ : limit;
    const char* base = buffer_.get();
    for (; from < stop; ++from) {
      if (!is_padding(base[from])) {
        text_after_ = from;
        return true;
      }
    }
    if (stop == limit) return false;
    // Room for another block: what is kept before the Ctrl-Z is at most two lines.
    std::size_t moved = move_kept_bytes(tail_end_);
    ctrl_z_ -= moved;
    tail_end_ -= moved;
    from -= moved;
    Result<std::size_t> read = source_.read(buffer_.get() + tail_end_, block_);
    if (!read.ok() || read.value() == 0) {
      error_ = read.error();
      return false;
    }
    tail_end_ += read.value();
  }
}

// Hands out the `size` bytes at begin_ as a line that the text goes on after.
bool LineReader::hand_out_piece(LineView* line, std::size_t size) {
  LineView piece{buffer_.get() + begin_, size, true, false};
  begin_ += size;
  previous_ = last_;
  last_ = piece;
  *line = piece;
  return true;
}

// The bytes read stop at the Ctrl-Z at ctrl_z_, and less than a line lies before it. When
// only padding follows, the text ends there, and the bytes after it are kept for
// copy_after_end_mark(). Otherwise the piece of a line before it comes first, then the
// Ctrl-Z itself, and the bytes after it are read on, up to the next Ctrl-Z among them.
bool LineReader::next_at_ctrl_z(LineView* line) {
  if (!text_follows_ctrl_z()) {
    tail_begin_ = ctrl_z_ + 1;
    ctrl_z_ = kNoCtrlZ;
    at_end_ = true;
    read_ctrl_z_ = true;
    return split_line(line);  // the last line, if the Ctrl-Z ended one
  }
  if (begin_ != end_) return hand_out_piece(line, end_ - begin_);
  char* base = buffer_.get();
  const void* z = std::memchr(base + begin_ + 1, kCtrlZ, tail_end_ - begin_ - 1);
  end_ = z ? static_cast<std::size_t>(static_cast<const char*>(z) - base) : tail_end_;
  ctrl_z_ = z ? end_ : kNoCtrlZ;
  return hand_out_piece(line, 1);
}

std::uint64_t LineReader::copy_after_end_mark(TextWriter& out) {
  if (!read_ctrl_z_) return 0;
  char* base = buffer_.get();
  std::uint64_t copied = tail_end_ - tail_begin_;
  out.write_raw(std::string_view(base + tail_begin_, tail_end_ - tail_begin_));
  tail_begin_ = tail_end_;
  // The lines are all handed out: the whole buffer is free for the rest of the source.
  for (;;) {
    Result<std::size_t> read = source_.read(base, block_);
    if (!read.ok()) {
      error_ = read.error();
      break;
    }
    if (read.value() == 0) break;
    out.write_raw(std::string_view(base, read.value()));
    copied += read.value();
  }
  return copied;
}

// Reads more bytes until a line can be cut, or judges the Ctrl-Z the bytes read stop at;
// false at the end of the text.
bool LineReader::next_after_refill(LineView* line) {
  for (;;) {
    if (ctrl_z_ != kNoCtrlZ) return split_line(line) || next_at_ctrl_z(line);
    if (!refill()) return false;
    if (split_line(line)) return true;
  }
}

// The first block comes from a sink that has blocks of its own.
TextWriter::TextWriter(std::unique_ptr<ByteSink> sink, std::size_t block)
    : sink_(std::move(sink)),
      capacity_(sink_->block_size() != 0 ? sink_->block_size() : std::max<std::size_t>(block, 2)),
      buffer_(sink_->block_size() != 0 ? sink_->hand_over(nullptr, 0)
                                       : ByteSink::Block(new char[capacity_])) {}

// A writer left unclosed belongs to a run that is abandoned, an exception passing: no one
// asks its outcome, and running out of memory again here must not end the program.
TextWriter::~TextWriter() {
  if (closed_) return;
  try {
    (void)close();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

// Hands the buffer's bytes to the sink, which gives a block to fill next: this one, or one
// of its own. A failed write is told by the close; the sink skips the later ones.
void TextWriter::flush() {
  if (used_ != 0) buffer_ = sink_->hand_over(std::move(buffer_), used_);
  used_ = 0;
}

// Appends bytes to the buffer as they are.
void TextWriter::put(const char* data, std::size_t size) {
  while (size != 0) {
    if (used_ == capacity_) flush();
    std::size_t room = capacity_ - used_;
    std::size_t n = size < room ? size : room;
    std::memcpy(buffer_.get() + used_, data, n);
    used_ += n;
    data += n;
    size -= n;
  }
}

void TextWriter::write(std::string_view text) {
  static const char kCrLf[2] = {'\r', '\n'};
  end_run();
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    const void* lf = std::memchr(p, '\n', end - p);
    const char* stop = lf ? static_cast<const char*>(lf) : end;
    put(p, stop - p);
    if (!lf) break;
    put(kCrLf, 2);
    p = stop + 1;
  }
}

// Copies the run into the buffer a block at a time, putting back each CR that the reader
// wrote an LF over; the bytes of the reader's buffer stay as they are.
void TextWriter::write_run() {
  const char* from = run_begin_;
  auto size = static_cast<std::size_t>(run_end_ - run_begin_);
  std::size_t done = 0, next_cr = 0;
  while (done != size) {
    if (used_ == capacity_) flush();
    std::size_t room = capacity_ - used_;
    std::size_t n = size - done < room ? size - done : room;
    char* out = buffer_.get() + used_;
    std::memcpy(out, from + done, n);
    for (; next_cr != run_cr_count_ && run_crs_[next_cr] < done + n; ++next_cr)
      out[run_crs_[next_cr] - done] = '\r';
    used_ += n;
    done += n;
  }
  run_begin_ = run_end_;
  run_cr_count_ = 0;
}

// A lone LF read becomes CR LF, two bytes where the reader's buffer holds one: the run is
// written up to the LF, the CR LF after it, and the next run starts after the line.
void TextWriter::end_run_at_lone_lf(const LineView& line) {
  static const char kCrLf[2] = {'\r', '\n'};
  run_end_ = line.data + line.size - 1;
  end_run();
  put(kCrLf, 2);
  run_begin_ = run_end_ = line.data + line.size;
}

void TextWriter::write_raw(char byte) {
  end_run();
  put(&byte, 1);
}

// Much to copy (the text after the end mark) goes to the sink from where it lies, which a
// sink written on the caller's thread takes with no copy; a sink of its own blocks copies
// into them.
void TextWriter::write_raw(std::string_view bytes) {
  end_run();
  flush();
  if (!bytes.empty()) (void)sink_->write(bytes.data(), bytes.size());
}

// The sink's close tells the first error of its writes too, so its outcome is the writer's.
OsError TextWriter::close() {
  return close_later().get();
}

CloseOutcome TextWriter::close_later() {
  end_run();
  if (closed_) return outcome_;
  closed_ = true;
  outcome_ = sink_->close_later(std::move(buffer_), used_);
  used_ = 0;
  return outcome_;
}

}  // namespace peltrak
