// A gate for tests of the writing thread: a sink whose writes wait at a gate that the
// test opens, so that bytes are known to be still on their way at a chosen moment,
// without sleeping and hoping. A gate that no one opens within a minute opens by itself
// and remembers it, so that a test that would wait for ever fails instead.
#ifndef PELTRAK_TESTS_SUPPORT_GATE_H_
#define PELTRAK_TESTS_SUPPORT_GATE_H_

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/platform.h"

namespace peltrak::testing {

/// Threads wait at it until it is opened; it stays open.
class Gate {
 public:
  /// Lets every waiting thread through, and every later one.
  void open();
  /// Waits until the gate is open, or a minute has passed without that.
  void wait();
  /// True once the gate is open.
  bool is_open() const;
  /// True when a wait gave up on the gate's opening.
  bool timed_out() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  bool timed_out_ = false;
};

/// A sink whose writes and close wait at a gate before they go to another sink.
class GatedSink : public ByteSink {
 public:
  GatedSink(std::unique_ptr<ByteSink> inner, std::shared_ptr<Gate> gate)
      : inner_(std::move(inner)), gate_(std::move(gate)) {}
  bool write(const char* data, std::size_t size) override {
    gate_->wait();
    return inner_->write(data, size);
  }
  bool close() override {
    gate_->wait();
    return inner_->close();
  }
  const OsError& error() const override { return inner_->error(); }

 private:
  std::unique_ptr<ByteSink> inner_;
  std::shared_ptr<Gate> gate_;
};

}  // namespace peltrak::testing

#endif  // PELTRAK_TESTS_SUPPORT_GATE_H_
