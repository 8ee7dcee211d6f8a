// Byte streams held in memory: the tests read and write through these instead of
// files.
#ifndef PELTRAK_TESTS_SUPPORT_MEMORY_STREAMS_H_
#define PELTRAK_TESTS_SUPPORT_MEMORY_STREAMS_H_

#include <mutex>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace peltrak {

/// Reads a string, optionally in small reads, optionally failing after some bytes.
class MemorySource : public ByteSource {
 public:
  /// Serves `bytes`; at most `chunk` bytes a read; a read past `fail_at` fails.
  explicit MemorySource(std::string_view bytes, std::size_t chunk = static_cast<std::size_t>(-1),
                        std::size_t fail_at = static_cast<std::size_t>(-1))
      : bytes_(bytes), chunk_(chunk), fail_at_(fail_at) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override;

 private:
  std::string_view bytes_;
  std::size_t chunk_;
  std::size_t fail_at_;
  std::size_t offset_ = 0;
};

/// Appends everything written to a string it does not own.
class StringSink : public ByteSink {
 public:
  /// Writes into `*out`; fails once more than `room` bytes would have been written.
  explicit StringSink(std::string* out, std::size_t room = static_cast<std::size_t>(-1))
      : out_(out), room_(room) {}
  OsError write(const char* data, std::size_t size) override;
  OsError close() override { return error_; }

 private:
  std::string* out_;
  std::size_t room_;
  OsError error_;
};

/// Appends everything written to a string it does not own, and to a second one if given,
/// under a lock the test shares with the write pool's writers; it never fails.
class LockedStringSink : public ByteSink {
 public:
  LockedStringSink(std::mutex& mutex, std::string* out, std::string* also = nullptr)
      : mutex_(mutex), out_(out), also_(also) {}
  OsError write(const char* data, std::size_t size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    out_->append(data, size);
    if (also_) also_->append(data, size);
    return {};
  }
  OsError close() override { return {}; }

 private:
  std::mutex& mutex_;
  std::string* out_;
  std::string* also_;
};

/// A console that appends to a string; localised texts are kept in Shift-JIS or UTF-8.
class StringConsoleSink : public ConsoleSink {
 public:
  explicit StringConsoleSink(std::string* out, bool utf8 = false) : sink_(out), utf8_(utf8) {}
  OsError write(const char* data, std::size_t size) override { return sink_.write(data, size); }
  OsError write_localized(std::string_view shift_jis, std::string_view utf8) override {
    std::string_view text = utf8_ ? utf8 : shift_jis;
    return sink_.write(text.data(), text.size());
  }
  OsError close() override { return {}; }

 private:
  StringSink sink_;
  bool utf8_;
};

}  // namespace peltrak

#endif  // PELTRAK_TESTS_SUPPORT_MEMORY_STREAMS_H_
