// The gate of a held-back sink; see gate.h.
#include "tests/support/gate.h"

#include <chrono>
#include <thread>

namespace peltrak::testing {

namespace {

// Far longer than any gate in a working test stays shut.
constexpr std::chrono::minutes kGiveUp{1};

}  // namespace

void Gate::wait() {
  auto give_up = std::chrono::steady_clock::now() + kGiveUp;
  while (!is_open()) {
    if (std::chrono::steady_clock::now() > give_up) {
      timed_out_.store(true, std::memory_order_release);
      open();
      return;
    }
    std::this_thread::yield();
  }
}

}  // namespace peltrak::testing
