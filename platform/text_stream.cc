// Text-mode reading and writing; see text_stream.h.
//
// The reader keeps the raw bytes of one block in its buffer and cuts lines there
// without moving them: a CR LF becomes LF by writing the LF over the CR and
// skipping the LF behind it. A CR at the end of the bytes read so far is judged once
// the next byte is known. A refill keeps the line last returned, so that it can
// still serve as the previous line, and the bytes not yet returned: at most two
// lines, for which the buffer has room beyond one block. Every read asks for one
// whole block, so reads stay aligned to the block in the file.
#include "platform/text_stream.h"

#include <cstring>

namespace peltrak {

namespace {
constexpr char kCtrlZ = 0x1A;
}  // namespace

LineReader::LineReader(ByteSource& source, std::size_t max_line, std::size_t block)
    : source_(source),
      max_line_(max_line),
      block_(block < 2 * (max_line + 2) ? 2 * (max_line + 2) : block),
      buffer_(new char[block_ + 2 * (max_line + 2) + 16]()) {}

// Moves the kept bytes to the front and reads one more block; false once the source is done.
bool LineReader::refill() {
  if (at_end_) return false;
  char* base = buffer_.get();
  std::size_t keep = last_.size != 0 ? static_cast<std::size_t>(last_.data - base) : begin_;
  if (keep != 0) {
    std::memmove(base, base + keep, end_ - keep);
    begin_ -= keep;
    end_ -= keep;
    if (last_.size != 0) last_.data -= keep;
  }
  long got = source_.read(base + end_, block_);
  if (got <= 0) {
    at_end_ = true;
    read_failed_ = got < 0;
    return true;
  }
  const void* z = std::memchr(base + end_, kCtrlZ, static_cast<std::size_t>(got));
  if (z) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(z) - base);
    at_end_ = true;
  } else {
    end_ += static_cast<std::size_t>(got);
  }
  return true;
}

// Reads more bytes until a line can be cut; false at the end of the text.
bool LineReader::next_after_refill(LineView* line) {
  while (refill())
    if (split_line(line)) return true;
  return false;
}

TextWriter::TextWriter(std::unique_ptr<ByteSink> sink, std::size_t block)
    : sink_(std::move(sink)), capacity_(block < 2 ? 2 : block), buffer_(new char[capacity_]) {}

TextWriter::~TextWriter() {
  if (!closed_) close();
}

// Hands the buffer to the sink.
void TextWriter::flush() {
  if (used_ != 0 && !failed_ && !sink_->write(buffer_.get(), used_)) failed_ = true;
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

// Writes a line that does not fit in what is left of the buffer: the buffer is filled up
// and handed on whole, so that every write but the last is one full block.
void TextWriter::write_line_across_blocks(const LineView& line) {
  static const char kCrLf[2] = {'\r', '\n'};
  bool ends_in_lf = line.data[line.size - 1] == '\n';
  put(line.data, line.size - (ends_in_lf ? 1 : 0));
  if (ends_in_lf) put(kCrLf, 2);
}

void TextWriter::write_raw(char byte) {
  put(&byte, 1);
}

bool TextWriter::close() {
  if (closed_) return !failed_;
  flush();
  closed_ = true;
  if (!sink_->close()) failed_ = true;
  return !failed_;
}

const OsError& TextWriter::error() const {
  return sink_->error();
}

}  // namespace peltrak
