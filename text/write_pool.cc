// The pool of writers; see write_pool.h for how it works and why.
#include "text/write_pool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "text/mutex.h"

#ifndef PELTRAK_WRITERS
#define PELTRAK_WRITERS 2
#endif

namespace peltrak {

using Block = PooledSink::Block;

// What the writers share. The mutex guards what is marked so; the block size and the stop
// are fixed at the start, and the threads are touched by the pool's owner alone.
struct PoolState {
  PoolState(std::size_t size, std::function<bool()> stop)
      : block_size(size), stopped(stop ? std::move(stop) : [] { return false; }) {}
  const std::size_t block_size;
  const std::function<bool()> stopped;
  Mutex mutex;
  CondVar work_ready;   // writers wait for a file with work
  CondVar block_freed;  // run_or_wait() sleeps on it: a job has ended
  // Files with work, none being written.
  std::deque<std::shared_ptr<PooledFile>> ready GUARDED_BY(mutex);
  std::deque<Block> free GUARDED_BY(mutex);      // the one freed longest ago first
  std::size_t open_files GUARDED_BY(mutex) = 0;  // handed out and not yet closed
  std::size_t waiting GUARDED_BY(mutex) = 0;     // threads asleep in run_or_wait()
  bool stopping GUARDED_BY(mutex) = false;
  std::vector<std::thread> writers;
};

// A file as the writers see it, and its outcome. A file is in `ready` or with a thread at
// most once (`scheduled`), so one thread at a time touches its sink: the members not guarded
// by the pool's lock belong to the thread that has the file's job, and `error` to any thread
// once `done` says true.
struct PooledFile {
  PooledFile(PoolState& state, WritePool::Create make, std::unique_ptr<ByteSink> made = {})
      : pool(state), create(std::move(make)), sink(std::move(made)) {}
  PoolState& pool;
  WritePool::Create create;        // until a job makes the file
  std::unique_ptr<ByteSink> sink;  // once it is made
  // Handed over, not yet written.
  std::deque<std::pair<Block, std::size_t>> pieces GUARDED_BY(pool.mutex);
  bool close_asked GUARDED_BY(pool.mutex) = false;
  bool scheduled GUARDED_BY(pool.mutex) = false;
  OsError error;                  // the first failure of its creation, writes or close
  std::atomic<bool> done{false};  // closed: `error` is set for good
};

namespace {

void run_next_job(PoolState& pool) REQUIRES(pool.mutex);

// Under the lock, which it lets go of while it works or sleeps: one step of a thread that
// waits on the pool. Runs the first job that waits for a writer, or when there is none sleeps
// until a job ends; the caller then checks again what it waits for. A file its job queued
// again (with more blocks) it may leave as soon as its wait is over, so it wakes a writer for
// it; a writer that queues a file again takes the first one next itself.
void run_or_wait(PoolState& pool) REQUIRES(pool.mutex) {
  if (pool.ready.empty()) {
    ++pool.waiting;
    pool.block_freed.wait(pool.mutex);
    --pool.waiting;
    return;
  }
  run_next_job(pool);
  if (!pool.ready.empty()) pool.work_ready.notify_one();
}

// Queues `size` bytes of `block` (an empty one is free again) and with `close` the close;
// gives the next block to fill, or none after a close.
Block queue(const std::shared_ptr<PooledFile>& file, Block block, std::size_t size, bool close) {
  PoolState& pool = file->pool;
  MutexLock lock(pool.mutex);
  file->pool.mutex.assert_held();  // the same lock as pool.mutex, by another name
  if (size != 0) file->pieces.emplace_back(std::move(block), size);
  if (block) pool.free.push_back(std::move(block));
  file->close_asked = file->close_asked || close;
  if (!file->scheduled && (size != 0 || close)) {
    file->scheduled = true;
    pool.ready.push_back(file);
    pool.work_ready.notify_one();
  }
  if (close) return nullptr;
  while (pool.free.empty()) run_or_wait(pool);
  Block next = std::move(pool.free.front());
  pool.free.pop_front();
  return next;
}

// Outside the lock: makes the file unless it is made or the run was stopped (its bytes then
// go nowhere), writes the piece, and with `close` closes it.
void run_job(PooledFile& file, const std::pair<Block, std::size_t>& piece, bool close) {
  if (file.create && !file.pool.stopped()) {
    Result<std::unique_ptr<ByteSink>> made = file.create();
    made.ok() ? void(file.sink = std::move(made.value())) : void(file.error = made.error());
  }
  file.create = nullptr;
  if (piece.second != 0 && file.sink && !file.error.failed())
    file.error = file.sink->write(piece.first.get(), piece.second);
  if (!close || !file.sink) return;
  OsError closed = file.sink->close();
  if (!file.error.failed()) file.error = std::move(closed);
}

// Under the lock, which it lets go of while it works: takes the first file with work and
// writes one of its blocks; then frees the block, ends a closed file, queues again one with
// more to do, and wakes the threads that wait for that.
void run_next_job(PoolState& pool) REQUIRES(pool.mutex) {
  std::shared_ptr<PooledFile> file = std::move(pool.ready.front());
  pool.ready.pop_front();
  file->pool.mutex.assert_held();  // the same lock as pool.mutex: a file is queued in its pool
  std::pair<Block, std::size_t> piece;
  if (!file->pieces.empty()) {
    piece = std::move(file->pieces.front());
    file->pieces.pop_front();
  }
  bool close = file->close_asked && file->pieces.empty();
  {
    MutexUnlock unlocked(pool.mutex);
    run_job(*file, piece, close);
  }
  if (piece.first) pool.free.push_back(std::move(piece.first));
  if (close) {
    file->sink.reset();
    file->done.store(true, std::memory_order_release);
    --pool.open_files;
  }
  file->scheduled = !close && (!file->pieces.empty() || file->close_asked);
  if (file->scheduled) pool.ready.push_back(std::move(file));
  if (pool.waiting == 0) return;
  MutexUnlock unlocked(pool.mutex);  // so that the woken thread does not wait at once for it
  pool.block_freed.notify_all();
}

// A writer: runs jobs until the pool stops.
void run_writer(PoolState& pool) {
  MutexLock lock(pool.mutex);
  for (;;) {
    while (pool.ready.empty() && !pool.stopping) pool.work_ready.wait(pool.mutex);
    if (pool.ready.empty()) return;
    run_next_job(pool);
  }
}

}  // namespace

bool CloseOutcome::ready() const {
  return !file_ || file_->done.load(std::memory_order_acquire);
}

const OsError& CloseOutcome::get() const {
  if (ready()) return file_ ? file_->error : error_;
  MutexLock lock(file_->pool.mutex);
  while (!ready()) run_or_wait(file_->pool);
  return file_->error;
}

PooledSink::PooledSink(std::shared_ptr<PooledFile> file) : file_(std::move(file)) {
  MutexLock lock(file_->pool.mutex);
  ++file_->pool.open_files;
}

PooledSink::~PooledSink() {
  if (!closed_) (void)close_later(nullptr, 0);
}

std::size_t PooledSink::block_size() const {
  return file_->pool.block_size;
}

Block PooledSink::hand_over(Block block, std::size_t size) {
  return queue(file_, std::move(block), size, false);
}

CloseOutcome PooledSink::close_later(Block last, std::size_t size) {
  if (!std::exchange(closed_, true)) (void)queue(file_, std::move(last), size, true);
  return CloseOutcome(file_);
}

// Not the way a TextWriter writes: it hands over the blocks it fills itself.
OsError PooledSink::write(const char* data, std::size_t size) {
  Block block = hand_over(nullptr, 0);
  for (std::size_t n = 0; size != 0; data += n, size -= n) {
    n = std::min(size, block_size());
    std::memcpy(block.get(), data, n);
    block = hand_over(std::move(block), n);
  }
  MutexLock lock(file_->pool.mutex);  // the block left over is free again
  file_->pool.free.push_back(std::move(block));
  return {};
}

OsError PooledSink::close() {
  return close_later(nullptr, 0).get();
}

std::size_t WritePool::default_writers() {
  return PELTRAK_WRITERS;
}

WritePool::WritePool(std::size_t writers, std::size_t block_size, std::function<bool()> stopped)
    : state_(std::make_unique<PoolState>(block_size, std::move(stopped))) {
  try {  // fewer writers when the system gives no more threads; none means writing here
    for (std::size_t i = 0; i < writers; ++i)
      state_->writers.emplace_back([pool = state_.get()] { run_writer(*pool); });
  } catch (const std::system_error&) {
  }
  MutexLock lock(state_->mutex);
  for (std::size_t i = 0; threaded() && i < kBlockCount; ++i)
    state_->free.emplace_back(new char[block_size]);
}

WritePool::~WritePool() {
  if (!threaded()) return;
  drain();
  {
    MutexLock lock(state_->mutex);
    state_->stopping = true;
  }
  state_->work_ready.notify_all();
  for (std::thread& writer : state_->writers) writer.join();
}

bool WritePool::threaded() const {
  return !state_->writers.empty();
}

Result<std::unique_ptr<ByteSink>> WritePool::open(Create create) {
  if (!threaded()) return create();
  return std::make_unique<PooledSink>(std::make_shared<PooledFile>(*state_, std::move(create)));
}

std::unique_ptr<ByteSink> WritePool::adopt(std::unique_ptr<ByteSink> sink) {
  if (!threaded()) return sink;
  return std::make_unique<PooledSink>(
      std::make_shared<PooledFile>(*state_, nullptr, std::move(sink)));
}

void WritePool::drain() {
  if (!threaded()) return;
  MutexLock lock(state_->mutex);
  while (state_->open_files != 0) run_or_wait(*state_);
}

}  // namespace peltrak
