// The gate of a held-back sink; see gate.h.
#include "tests/support/gate.h"

#include <chrono>

namespace peltrak::testing {

namespace {

// Far longer than any gate in a working test stays shut.
constexpr std::chrono::minutes kGiveUp{1};

}  // namespace

void Gate::open() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
  }
  opened_.notify_all();
}

void Gate::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (opened_.wait_for(lock, kGiveUp, [this] { return open_; })) return;
  timed_out_ = true;
  open_ = true;
}

bool Gate::is_open() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

bool Gate::timed_out() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timed_out_;
}

}  // namespace peltrak::testing
