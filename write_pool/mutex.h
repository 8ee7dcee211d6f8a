// A mutex and a condition variable that clang's thread-safety analysis can follow: the
// standard ones carry no annotations in libstdc++, so code guarded by a std::mutex cannot be
// checked. These wrap them and cost nothing more: every call is the standard call, inline. A
// wait takes the Mutex itself and returns with it held, so a waiting loop reads as the
// analysis checks it: `while (!ready) changed.wait(mutex);`.
#ifndef PELTRAK_WRITE_POOL_MUTEX_H_
#define PELTRAK_WRITE_POOL_MUTEX_H_

#include <condition_variable>
#include <mutex>

#include "write_pool/thread_annotations.h"

namespace peltrak {

/// A std::mutex that the analysis knows as a lock.
class CAPABILITY("mutex") Mutex {
 public:
  /// Takes the lock, waiting while another thread holds it.
  void lock() ACQUIRE() { mutex_.lock(); }
  /// Lets go of the lock, which this thread holds.
  void unlock() RELEASE() { mutex_.unlock(); }
  /// Tells the analysis that the lock is held, where it cannot see that it is the same lock
  /// as one held under another name; checks nothing.
  void assert_held() const ASSERT_CAPABILITY(this) {}

 private:
  friend class CondVar;
  std::mutex mutex_;
};

/// Holds a Mutex from its making to its end.
class SCOPED_CAPABILITY MutexLock {
 public:
  /// Takes `mutex`.
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  /// Lets go of it.
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

/// Lets go of a Mutex that this thread holds from its making to its end, where it takes it
/// again, also when an exception leaves the scope.
class SCOPED_CAPABILITY MutexUnlock {
 public:
  /// Lets go of `mutex`.
  explicit MutexUnlock(Mutex& mutex) RELEASE(mutex) : mutex_(mutex) { mutex_.unlock(); }
  /// Takes it again (the analysis spells this RELEASE: the scope's own state ends).
  ~MutexUnlock() RELEASE() { mutex_.lock(); }
  MutexUnlock(const MutexUnlock&) = delete;
  MutexUnlock& operator=(const MutexUnlock&) = delete;

 private:
  Mutex& mutex_;
};

/// A std::condition_variable whose waits take a Mutex.
class CondVar {
 public:
  /// Lets go of `mutex`, which this thread holds, until a notify (or a spurious wake-up),
  /// and takes it again before it returns: the caller checks again what it waits for.
  void wait(Mutex& mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    changed_.wait(lock);
    lock.release();  // still held, by the caller
  }
  /// Wakes one waiting thread, if any waits.
  void notify_one() { changed_.notify_one(); }
  /// Wakes every waiting thread.
  void notify_all() { changed_.notify_all(); }

 private:
  std::condition_variable changed_;
};

}  // namespace peltrak

#endif  // PELTRAK_WRITE_POOL_MUTEX_H_
