// The writing thread; see write_behind.h.
//
// One mutex guards the queue, the free blocks and the count of unfinished jobs; a job
// itself runs outside it. One job runs at a time, the first queued: mostly on the
// worker, but a caller that has to wait for a job takes up the queued ones itself when
// the worker is not running one. So a queued sink is touched by one thread at a time,
// and the handing over through the mutex orders the two threads' accesses. No thread
// waits but on a condition variable: a worker that watched the queue would burn a
// processor for as long as the pass reads.
#include "text/write_behind.h"

#include <system_error>

namespace peltrak {

namespace {

// The number of queued jobs that wakes the worker.
constexpr std::size_t kJobsToWake = 3;

}  // namespace

bool writing_thread_pays(std::uint64_t bytes) {
  return bytes >= kWritingThreadPaysFrom;
}

WriteBehind::WriteBehind(std::size_t block_size, Start start) : block_size_(block_size) {
  // All blocks at once: filled in turn, every one of them is soon in use however long the
  // log, so memory does not grow with it. A block's pages count only once written.
  for (std::size_t i = 0; i < kBlocks; ++i) free_.emplace_back(new char[block_size_]);
  if (start == Start::kNow) start_thread();
  start_when_it_pays_ = start == Start::kOnceItPays;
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

// Starts the worker; without one the jobs go on running on the caller's thread.
void WriteBehind::start_thread() {
  threaded_ = true;
  try {
    worker_ = std::thread([this] { run_worker(); });
  } catch (const std::system_error&) {
    threaded_ = false;
  }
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
  // for more jobs to gather, and the caller takes up the next job while it waits.
  if (free_.empty()) work_ready_.notify_one();
  run_jobs_until(lock, [this] { return !free_.empty() || unfinished_ == 0; });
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

// Waits until the close of `state` is done, taking up the jobs before it.
void WriteBehind::wait_for(const CloseOutcome::State& state) {
  std::unique_lock<std::mutex> lock(mutex_);
  run_jobs_until(lock, [&state] { return state.done.load(std::memory_order_acquire); });
}

// Runs the queued jobs on the caller's thread, in order, until `done` holds (under the lock);
// while the worker runs one, waits for it. The caller would otherwise wait for the worker
// to wake and do them: when the pass needs a name's close, say, just after queuing it.
template <typename Done>
void WriteBehind::run_jobs_until(std::unique_lock<std::mutex>& lock, Done done) {
  while (!done()) {
    if (!running_ && !queue_.empty()) {
      run_next(lock);
    } else {
      job_done_.wait(lock);
    }
  }
}

// Runs the first queued job, outside the lock, which is held before and after.
void WriteBehind::run_next(std::unique_lock<std::mutex>& lock) {
  Job job = std::move(queue_.front());
  queue_.pop_front();
  running_ = true;
  lock.unlock();
  run_job(job);
  lock.lock();
  running_ = false;
  --unfinished_;
  done_with(job);
  job_done_.notify_all();
  // The worker may be waiting for the caller's job to end.
  if (queue_.size() >= kJobsToWake) work_ready_.notify_one();
}

// Hands a job to the worker, or runs it here when there is none (yet).
void WriteBehind::submit(Job job) {
  if (!threaded_ && start_when_it_pays_) {
    bytes_inline_ += job.size;
    if (writing_thread_pays(bytes_inline_)) {
      start_when_it_pays_ = false;
      start_thread();
    }
  }
  if (!threaded_) {
    run_job(job);
    std::lock_guard<std::mutex> lock(mutex_);
    done_with(job);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(job));
  ++unfinished_;
  if (queue_.size() >= kJobsToWake) work_ready_.notify_one();
}

// The worker: runs the queued jobs in order until it is told to stop and none are left.
void WriteBehind::run_worker() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(
        lock, [this] { return (!queue_.empty() && !running_) || (stopping_ && queue_.empty()); });
    if (queue_.empty()) return;
    run_next(lock);
  }
}

// Writes a block, unless the sink failed before, or closes a sink and tells the outcome.
void WriteBehind::run_job(Job& job) {
  if (job.target) {
    QueuedSink& target = *job.target;
    if (!target.error.failed()) target.error = target.sink->write(job.block.get(), job.size);
    return;
  }
  QueuedSink& closing = *job.closing;
  OsError closed = closing.sink->close();
  if (!closing.error.failed()) closing.error = std::move(closed);
  job.closed->error = closing.error;  // `done` is set by done_with, under the lock
}

// Frees the job's block and tells a close's outcome; called under the lock.
void WriteBehind::done_with(Job& job) {
  if (job.block) free_.push_back(std::move(job.block));
  if (job.closed) job.closed->done.store(true, std::memory_order_release);
}

}  // namespace peltrak
