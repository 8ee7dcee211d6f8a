// In-memory byte streams; see memory_streams.h.
#include "tests/support/memory_streams.h"

#include <cstring>

namespace peltrak {

long MemorySource::read(char* buffer, std::size_t size) {
  if (offset_ >= fail_at_) {
    error_ = OsError{ErrorKind::kOther, "Input/output error"};
    return -1;
  }
  std::size_t left = bytes_.size() - offset_;
  std::size_t n = size < left ? size : left;
  if (n > chunk_) n = chunk_;
  if (offset_ + n > fail_at_) n = fail_at_ - offset_;
  std::memcpy(buffer, bytes_.data() + offset_, n);
  offset_ += n;
  return static_cast<long>(n);
}

bool StringSink::write(const char* data, std::size_t size) {
  if (error_.failed()) return false;
  if (size > room_ - out_->size() || out_->size() > room_) {
    error_ = OsError{ErrorKind::kNoSpace, "No space left on device"};
    return false;
  }
  out_->append(data, size);
  return true;
}

}  // namespace peltrak
