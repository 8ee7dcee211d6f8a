// Writing behind the pass: a thread of its own hands the output's blocks to the
// system while the pass goes on reading and deciding lines.
//
// Jobs (a block to write to a sink, or a sink to close) run one at a time in the
// order they were queued, so every file receives its bytes in order and a file is
// closed only after its last block. A caller that must wait for a job (a free block, a
// close's outcome) runs the jobs before it itself when the thread is not busy with one. The blocks
// are the buffers of the writers that use it: a full one is queued and a free one taken in its
// place, so no bytes are copied and only a few blocks ever exist. A sink's first failure is
// remembered and its later blocks are skipped, as a writer of its own would do; the close tells it.
// The thread sleeps whenever the queue is empty and is woken when a few jobs have
// gathered, when no block is free, or when the caller is about to wait for it, rather
// than for every job: waking a thread costs more than writing a small file.
//
// A thread pays only on a long output: on a short one, starting it and handing it the
// jobs cost more than the writes it takes off the caller. So it may start late, once
// enough bytes have been queued (writing_thread_pays); the jobs before that ran at once
// on the caller's thread, so the order stays the same. When no thread can be started,
// every job runs on the caller's thread, with the same results.
#ifndef PELTRAK_TEXT_WRITE_BEHIND_H_
#define PELTRAK_TEXT_WRITE_BEHIND_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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

/// The output, in bytes, from which a writing thread makes a run faster than writing on the
/// pass's own thread, measured with bench/run.sh --crossover: below it the thread's start
/// and the hand-overs cost more than the writes it takes over. That measurement builds
/// peltrak with PELTRAK_WRITING_THREAD_FROM set to 0 (always) and to the largest number
/// (never).
#ifndef PELTRAK_WRITING_THREAD_FROM
#define PELTRAK_WRITING_THREAD_FROM (2ull << 20)
#endif
inline constexpr std::uint64_t kWritingThreadPaysFrom = PELTRAK_WRITING_THREAD_FROM;

/// True when writing `bytes` of output is worth a thread of its own.
bool writing_thread_pays(std::uint64_t bytes);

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
  /// With fewer, a log of big postings makes the pass wait for the thread.
  static constexpr std::size_t kBlocks = 8;

  /// When the thread starts.
  enum class Start {
    kNever,       // every job runs on the caller's thread
    kNow,         // every job runs on the thread
    kOnceItPays,  // on the caller's thread until writing_thread_pays(the bytes queued)
  };

  /// Blocks of `block_size` bytes; with `threaded` false every job runs on the caller's thread.
  explicit WriteBehind(std::size_t block_size, bool threaded = true)
      : WriteBehind(block_size, threaded ? Start::kNow : Start::kNever) {}
  /// Blocks of `block_size` bytes, the thread started as `start` says.
  WriteBehind(std::size_t block_size, Start start);
  /// Finishes every queued job.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  /// When to start the thread for the outputs of a log: a file is judged by the bytes
  /// written so far, which is its size once it is read; a stream (a pipe, a terminal) gets
  /// the thread at once, since it may run on for ever, and on a short log the thread costs
  /// next to nothing.
  static Start start_for(bool log_is_regular_file) {
    return log_is_regular_file ? Start::kOnceItPays : Start::kNow;
  }

  std::size_t block_size() const { return block_size_; }
  /// True when the jobs run on a thread of their own (from now on).
  bool threaded() const { return threaded_; }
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

 private:
  friend class CloseOutcome;
  struct Job {
    QueuedSink* target = nullptr;  // a write: the sink, the block and its size
    Block block;
    std::size_t size = 0;
    std::unique_ptr<QueuedSink> closing;  // a close: the sink and where its outcome goes
    std::shared_ptr<CloseOutcome::State> closed;
  };

  void start_thread();
  void run_worker();
  static void run_job(Job& job);
  void submit(Job job);
  template <typename Done>
  void run_jobs_until(std::unique_lock<std::mutex>& lock, Done done);
  void run_next(std::unique_lock<std::mutex>& lock);
  void done_with(Job& job);
  void wait_for(const CloseOutcome::State& state);

  std::size_t block_size_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // the worker waits for jobs
  std::condition_variable job_done_;    // acquire() and closes wait for a job to end
  std::deque<Job> queue_;
  std::deque<Block> free_;
  std::size_t unfinished_ = 0;  // jobs queued or running
  bool stopping_ = false;
  bool running_ = false;   // a thread is running the job taken from the queue's front
  bool threaded_ = false;  // the worker is running; set before it starts
  bool start_when_it_pays_ = false;
  std::uint64_t bytes_inline_ = 0;  // bytes written on the caller's thread, while it may start
  std::thread worker_;
};

}  // namespace peltrak

#endif  // PELTRAK_TEXT_WRITE_BEHIND_H_
