// Text-mode reading and writing; see text_stream.h.
//
// The reader keeps translated text in [begin_, end_) of one buffer. A CR at the
// very end of a read cannot be judged until the next byte is known, so it is held
// back in [end_, raw_end_) and translated with the next block.
#include "platform/text_stream.h"

#include <cstring>

namespace peltrak {

namespace {
constexpr char kCtrlZ = 0x1A;
}  // namespace

LineReader::LineReader(ByteSource& source, std::size_t max_line, std::size_t block)
    : source_(source), max_line_(max_line), buffer_(block < 2 * max_line ? 2 * max_line : block) {}

// Drops each CR that precedes an LF in [from, raw_end_), holding back a final CR.
void LineReader::translate(std::size_t from) {
  char* base = buffer_.data();
  std::size_t out = from;
  std::size_t in = from;
  while (in < raw_end_) {
    const void* cr = std::memchr(base + in, '\r', raw_end_ - in);
    std::size_t stop = cr ? static_cast<const char*>(cr) - base : raw_end_;
    if (out != in) std::memmove(base + out, base + in, stop - in);
    out += stop - in;
    in = stop;
    if (in == raw_end_) break;
    if (in + 1 == raw_end_ && !at_end_) break;  // judge it with the next block
    if (in + 1 < raw_end_ && base[in + 1] == '\n') {
      ++in;  // CR LF: keep only the LF
      continue;
    }
    base[out++] = base[in++];  // a lone CR is data
  }
  std::size_t held = raw_end_ - in;
  if (held != 0 && out != in) std::memmove(base + out, base + in, held);
  end_ = out;
  raw_end_ = out + held;
}

// Moves what is left to the front and reads one more block; false once the source is done.
bool LineReader::refill() {
  if (at_end_) return false;
  char* base = buffer_.data();
  std::size_t keep = raw_end_ - begin_;
  if (begin_ != 0) std::memmove(base, base + begin_, keep);
  std::size_t translated = end_ - begin_;
  begin_ = 0;
  end_ = translated;
  raw_end_ = keep;
  long got = source_.read(base + raw_end_, buffer_.size() - raw_end_);
  if (got <= 0) {
    at_end_ = true;
    read_failed_ = got < 0;
  } else {
    const void* z = std::memchr(base + raw_end_, kCtrlZ, static_cast<std::size_t>(got));
    if (z) {
      raw_end_ = static_cast<const char*>(z) - base;
      at_end_ = true;
    } else {
      raw_end_ += static_cast<std::size_t>(got);
    }
  }
  translate(end_);
  return true;
}

bool LineReader::next(LineView* line) {
  for (;;) {
    std::size_t available = end_ - begin_;
    std::size_t window = available < max_line_ ? available : max_line_;
    const char* start = buffer_.data() + begin_;
    const void* lf = std::memchr(start, '\n', window);
    if (lf || available >= max_line_ || (at_end_ && available > 0 && end_ == raw_end_)) {
      std::size_t size = lf ? static_cast<const char*>(lf) - start + 1 : window;
      *line = LineView{start, size, !lf && available >= max_line_};
      begin_ += size;
      return true;
    }
    if (!refill()) return false;
  }
}

TextWriter::TextWriter(std::unique_ptr<ByteSink> sink, std::size_t block)
    : sink_(std::move(sink)), buffer_(block < 2 ? 2 : block) {}

TextWriter::~TextWriter() {
  if (!closed_) close();
}

// Hands the buffer to the sink.
void TextWriter::flush() {
  if (used_ != 0 && !failed_ && !sink_->write(buffer_.data(), used_)) failed_ = true;
  used_ = 0;
}

// Appends bytes to the buffer as they are.
void TextWriter::put(const char* data, std::size_t size) {
  while (size != 0) {
    if (used_ == buffer_.size()) flush();
    std::size_t room = buffer_.size() - used_;
    std::size_t n = size < room ? size : room;
    std::memcpy(buffer_.data() + used_, data, n);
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

void TextWriter::write_raw(char byte) { put(&byte, 1); }

bool TextWriter::close() {
  if (closed_) return !failed_;
  flush();
  closed_ = true;
  if (!sink_->close()) failed_ = true;
  return !failed_;
}

const OsError& TextWriter::error() const { return sink_->error(); }

}  // namespace peltrak
