// Writing behind the pass: a thread of its own hands the output's blocks to the
// system while the pass goes on reading and deciding lines.
//
// Jobs (a block to write to a sink, or a sink to close) run one at a time in the
// order they were queued, so every file receives its bytes in order and a file is
// closed only after its last block. The blocks are the buffers of the writers that
// use it: a full one is queued and a free one taken in its place, so no bytes are
// copied and only a few blocks ever exist. A sink's first failure is remembered and
// its later blocks are skipped, as a writer of its own would do; the close tells it.
// The thread watches the queue for a moment before it sleeps, and once asleep it is
// woken when a few jobs have gathered, or when the caller is about to wait for it,
// rather than for every job: waking a thread costs more than writing a small file. When no thread
// can be started, every job runs at once on the caller's thread, with the same results.
#ifndef PELTRAK_PLATFORM_WRITE_BEHIND_H_
#define PELTRAK_PLATFORM_WRITE_BEHIND_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace peltrak {

/// A sink as the writing thread sees it; `error` is its first failure.
struct QueuedSink {
  std::unique_ptr<ByteSink> sink;
  OsError error;
};

class WriteBehind;

/// The outcome of a queued close: the sink's first failure, or none. A plain flag rather
/// than a std::future, whose zero-time test and notification are system calls.
class CloseOutcome {
 public:
  /// An outcome known at once.
  explicit CloseOutcome(OsError error = {});
  /// True once the close is done.
  bool ready() const { return state_->done.load(std::memory_order_acquire); }
  /// The outcome; waits for the close, and wakes the writing thread for it first.
  const OsError& get() const;

 private:
  friend class WriteBehind;
  struct State {
    std::atomic<bool> done{false};
    OsError error;  // set before `done`
  };
  CloseOutcome(std::shared_ptr<State> state, WriteBehind* behind)
      : state_(std::move(state)), behind_(behind) {}

  std::shared_ptr<State> state_;
  WriteBehind* behind_ = nullptr;  // only used while the close is not done
};

/// The writing thread and its blocks.
class WriteBehind {
 public:
  using Block = std::unique_ptr<char[]>;
  /// Enough blocks for the remainder's writer, one ish file's writer and six on their way
  /// to the system: the pass does not wait for a block while the thread keeps up, and a
  /// block is filled again only after 1 MiB of others, by when the writing thread's
  /// processor has let go of it. More are made only when every block is with a writer.
  static constexpr std::size_t kBlocks = 8;

  /// Blocks of `block_size` bytes; with `threaded` false every job runs on the caller's thread.
  explicit WriteBehind(std::size_t block_size, bool threaded = true);
  /// Finishes every queued job.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  std::size_t block_size() const { return block_size_; }
  /// True when the jobs run on a thread of their own.
  bool threaded() const { return worker_.joinable(); }
  /// A block to fill: the free one given back longest ago, or else the next one a queued
  /// write gives back.
  Block acquire();
  /// Takes back a block that has nothing to write.
  void release(Block block);
  /// Queues the write of the first `size` bytes of `block` to `sink`, which must live
  /// until its close is queued.
  void write(QueuedSink& sink, Block block, std::size_t size);
  /// Queues the close of `sink`.
  CloseOutcome close(std::unique_ptr<QueuedSink> sink);
  /// Waits until every queued job is done.
  void finish();
  /// Makes the thread take up the queued jobs now rather than when a few have gathered.
  void wake();

 private:
  friend class CloseOutcome;
  struct Job {
    QueuedSink* target = nullptr;  // a write: the sink, the block and its size
    Block block;
    std::size_t size = 0;
    std::unique_ptr<QueuedSink> closing;  // a close: the sink and where its outcome goes
    std::shared_ptr<CloseOutcome::State> closed;
  };

  void run_worker();
  void spin_until_work() const;
  static void run_job(Job& job);
  void submit(Job job);
  void done_with(Job& job);
  void wait_for(const CloseOutcome::State& state);

  std::size_t block_size_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // the worker waits for jobs
  std::condition_variable job_done_;    // acquire() and finish() wait for the worker
  std::deque<Job> queue_;
  std::atomic<std::size_t> queued_{0};  // queue_.size(), for the worker to watch unlocked
  std::deque<Block> free_;
  std::size_t unfinished_ = 0;  // jobs queued or running
  bool stopping_ = false;
  std::thread worker_;  // last, so that it starts once everything else is set up
};

}  // namespace peltrak

#endif  // PELTRAK_PLATFORM_WRITE_BEHIND_H_
