// In-memory byte streams; see memory_streams.h.
#include "tests/support/memory_streams.h"

#include <cstring>

namespace peltrak {

Result<std::size_t> MemorySource::read(char* buffer, std::size_t size) {
  if (offset_ >= fail_at_) return OsError{ErrorKind::kOther, "Input/output error"};
  // The count is cut by what is left, by the chunk and by the failure point. With 10 bytes, chunk
  // 4 and fail_at 6, large reads give 4, then 2, then the error.
  std::size_t left = bytes_.size() - offset_;
  std::size_t n = size < left ? size : left;
  if (n > chunk_) n = chunk_;
  if (offset_ + n > fail_at_) n = fail_at_ - offset_;
  std::memcpy(buffer, bytes_.data() + offset_, n);
  offset_ += n;
  return n;
}

OsError StringSink::write(const char* data, std::size_t size) {
  if (error_.failed()) return error_;
  // If the string is already longer than the room, the subtraction wraps round; the second test
  // catches that.
  if (size > room_ - out_->size() || out_->size() > room_) {
    error_ = OsError{ErrorKind::kNoSpace, "No space left on device"};
    return error_;
  }
  out_->append(data, size);
  return {};
}

}  // namespace peltrak
