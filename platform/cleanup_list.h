// The files an interrupted run removes: a fixed table that a signal handler (or, on
// Windows, the console's control handler) can walk without taking a lock or allocating.
//
// One thread adds and drops names; the handler may run on any thread at any moment. A
// slot is claimed before its name is copied in and then published under a ticket that is
// never used again; the handler copies a name out and uses the copy only when the slot
// still holds the same ticket afterwards, so it never acts on a name half rewritten.
#ifndef PELTRAK_PLATFORM_CLEANUP_LIST_H_
#define PELTRAK_PLATFORM_CLEANUP_LIST_H_

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>

namespace peltrak {

/// Names to remove when the run is interrupted.
class CleanupList {
 public:
  static constexpr std::size_t kSlots = 64;
  static constexpr std::size_t kLongestName = 4095;

  /// Adds `path`; false when the table is full or the name too long to keep.
  bool add(const std::string& path) {
    if (path.size() > kLongestName) return false;
    for (std::size_t i = 0; i < kSlots; ++i) {
      unsigned free = kFree;
      if (!states_[i].compare_exchange_strong(free, kFilling)) continue;
      std::memcpy(paths_[i], path.c_str(), path.size() + 1);
      states_[i].store(next_ticket_.fetch_add(1), std::memory_order_release);
      return true;
    }
    return false;
  }
  /// Drops `path`, if it was added.
  void drop(const std::string& path) {
    for (std::size_t i = 0; i < kSlots; ++i) {
      if (states_[i].load(std::memory_order_acquire) >= kFirstTicket && path == paths_[i])
        states_[i].store(kFree, std::memory_order_release);
    }
  }
  /// Calls `remove` with each name held; safe in a signal handler when `remove` is.
  template <typename Remove>
  void remove_all(Remove remove) {
    char copy[kLongestName + 1];
    for (std::size_t i = 0; i < kSlots; ++i) {
      unsigned ticket = states_[i].load(std::memory_order_acquire);
      if (ticket < kFirstTicket) continue;
      std::memcpy(copy, paths_[i], sizeof copy);
      copy[kLongestName] = '\0';
      if (states_[i].load(std::memory_order_acquire) == ticket) remove(copy);
    }
  }

 private:
  static constexpr unsigned kFree = 0;
  static constexpr unsigned kFilling = 1;
  static constexpr unsigned kFirstTicket = 2;
  // The states lie apart from the names, so that a look at them touches one page, and
  // the first free slot is taken, so that the names of a run touch few more.
  std::atomic<unsigned> states_[kSlots]{};
  std::atomic<unsigned> next_ticket_{kFirstTicket};
  char paths_[kSlots][kLongestName + 1];
};

}  // namespace peltrak

#endif  // PELTRAK_PLATFORM_CLEANUP_LIST_H_
