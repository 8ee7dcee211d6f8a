// A gate for tests of the write pool: a sink whose writes wait at a gate that the
// test opens, so that bytes are known to be still on their way at a chosen moment,
// without sleeping and hoping. A gate that no one opens within a minute opens by itself
// and remembers it, so that a test that would wait for ever fails instead.
//
// The waiting thread watches the gate rather than sleeping on it: opening it then wakes
// no thread, and the opener goes on at once instead of giving its processor to the
// thread it let through, as a woken thread may take it.
#ifndef PELTRAK_TESTS_SUPPORT_GATE_H_
#define PELTRAK_TESTS_SUPPORT_GATE_H_

#include <atomic>
#include <memory>

#include "platform/platform.h"

namespace peltrak::testing {

/// Threads wait at it until it is opened; it stays open.
class Gate {
 public:
  /// Lets every waiting thread through, and every later one.
  void open() { open_.store(true, std::memory_order_release); }
  /// Waits until the gate is open, or a minute has passed without that.
  void wait();
  /// True once the gate is open.
  bool is_open() const { return open_.load(std::memory_order_acquire); }
  /// True when a wait gave up on the gate's opening.
  bool timed_out() const { return timed_out_.load(std::memory_order_acquire); }
  /// Notes that the sink held at the gate is closed.
  void note_closed() { closed_.store(true, std::memory_order_release); }
  /// True once the sink held at the gate is closed: all its bytes are written.
  bool closed() const { return closed_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> open_{false};
  std::atomic<bool> timed_out_{false};
  std::atomic<bool> closed_{false};
};

/// A sink whose writes and close wait at a gate before they go to another sink.
class GatedSink : public ByteSink {
 public:
  GatedSink(std::unique_ptr<ByteSink> inner, std::shared_ptr<Gate> gate)
      : inner_(std::move(inner)), gate_(std::move(gate)) {}
  OsError write(const char* data, std::size_t size) override {
    gate_->wait();
    return inner_->write(data, size);
  }
  OsError close() override {
    gate_->wait();
    OsError closed = inner_->close();
    gate_->note_closed();
    return closed;
  }

 private:
  std::unique_ptr<ByteSink> inner_;
  std::shared_ptr<Gate> gate_;
};

}  // namespace peltrak::testing

#endif  // PELTRAK_TESTS_SUPPORT_GATE_H_
