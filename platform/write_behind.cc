// The writing thread; see write_behind.h.
//
// One mutex guards the queue, the free blocks and the count of unfinished jobs; a job
// itself runs outside it. Only the worker touches a queued sink until its close is
// done, and the handing over through the mutex orders the two threads' accesses.
#include "platform/write_behind.h"

#include <chrono>
#include <system_error>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace peltrak {

namespace {

// The number of queued jobs that wakes the worker.
constexpr std::size_t kJobsToWake = 3;

// How long the worker watches an empty queue before it sleeps.
constexpr std::chrono::microseconds kSpin{100};

// The error of a sink whose write or close failed; never "no error".
OsError failure_of(const ByteSink& sink) {
  if (sink.error().failed()) return sink.error();
  return OsError{ErrorKind::kOther, "the write failed"};
}

}  // namespace

WriteBehind::WriteBehind(std::size_t block_size, bool threaded) : block_size_(block_size) {
  // All blocks at once: filled in turn, every one of them is soon in use however long the
  // log, so memory does not grow with it. A block's pages count only once written.
  for (std::size_t i = 0; i < kBlocks; ++i) free_.emplace_back(new char[block_size_]);
  if (!threaded) return;
  try {
    worker_ = std::thread([this] { run_worker(); });
  } catch (const std::system_error&) {
    // No thread to be had: the jobs run on the caller's thread instead.
  }
}

WriteBehind::~WriteBehind() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_one();
  worker_.join();
}

CloseOutcome::CloseOutcome(OsError error) : state_(std::make_shared<State>()) {
  state_->error = std::move(error);
  state_->done.store(true, std::memory_order_release);
}

const OsError& CloseOutcome::get() const {
  if (!ready()) behind_->wait_for(*state_);
  return state_->error;
}

WriteBehind::Block WriteBehind::acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  // No block free means they are all queued or with writers: the worker must not wait
  // for more jobs to gather.
  if (free_.empty()) work_ready_.notify_one();
  job_done_.wait(lock, [this] { return !free_.empty() || unfinished_ == 0; });
  if (!free_.empty()) {
    // The block given back longest ago: the writing thread's processor has had the most
    // time to let go of it, so filling it costs the least.
    Block block = std::move(free_.front());
    free_.pop_front();
    return block;
  }
  // Every block is with a writer (none is queued): one more is the only way on.
  return Block(new char[block_size_]);
}

void WriteBehind::release(Block block) {
  if (!block) return;
  std::lock_guard<std::mutex> lock(mutex_);
  free_.push_back(std::move(block));
}

void WriteBehind::write(QueuedSink& sink, Block block, std::size_t size) {
  Job job;
  job.target = &sink;
  job.block = std::move(block);
  job.size = size;
  submit(std::move(job));
}

CloseOutcome WriteBehind::close(std::unique_ptr<QueuedSink> sink) {
  Job job;
  job.closing = std::move(sink);
  job.closed = std::make_shared<CloseOutcome::State>();
  CloseOutcome outcome(job.closed, this);
  submit(std::move(job));
  return outcome;
}

void WriteBehind::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  work_ready_.notify_one();
  job_done_.wait(lock, [this] { return unfinished_ == 0; });
}

// Waits until the close of `state` is done, waking the worker for it.
void WriteBehind::wait_for(const CloseOutcome::State& state) {
  std::unique_lock<std::mutex> lock(mutex_);
  work_ready_.notify_one();
  job_done_.wait(lock, [&state] { return state.done.load(std::memory_order_acquire); });
}

void WriteBehind::wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  work_ready_.notify_one();
}

// Hands a job to the worker, or runs it here when there is none.
void WriteBehind::submit(Job job) {
  if (!worker_.joinable()) {
    run_job(job);
    done_with(job);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(job));
  queued_.store(queue_.size(), std::memory_order_relaxed);
  ++unfinished_;
  if (queue_.size() >= kJobsToWake) work_ready_.notify_one();
}

// Watches the queue for a short while before the worker goes to sleep on it: the pass
// hands over a block every few dozen microseconds, and a worker that is awake need not
// be woken, which costs the pass more than writing a small file.
void WriteBehind::spin_until_work() const {
  auto until = std::chrono::steady_clock::now() + kSpin;
  while (queued_.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < until) {
#if defined(__SSE2__)
    _mm_pause();
#endif
  }
}

// The worker: runs the queued jobs in order until it is told to stop and none are left.
void WriteBehind::run_worker() {
  for (;;) {
    Job job;
    spin_until_work();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      queued_.store(queue_.size(), std::memory_order_relaxed);
    }
    run_job(job);
    done_with(job);
  }
}

// Writes a block, unless the sink failed before, or closes a sink and tells the outcome.
void WriteBehind::run_job(Job& job) {
  if (job.target) {
    QueuedSink& target = *job.target;
    if (!target.error.failed() && !target.sink->write(job.block.get(), job.size))
      target.error = failure_of(*target.sink);
    return;
  }
  QueuedSink& closing = *job.closing;
  bool closed = closing.sink->close();
  if (!closed && !closing.error.failed()) closing.error = failure_of(*closing.sink);
  job.closed->error = closing.error;  // `done` is set by done_with, under the lock
}

// Frees the job's block and counts the job as done.
void WriteBehind::done_with(Job& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job.block) free_.push_back(std::move(job.block));
    if (job.closed) job.closed->done.store(true, std::memory_order_release);
    if (worker_.joinable()) --unfinished_;
  }
  job_done_.notify_all();
}

}  // namespace peltrak
