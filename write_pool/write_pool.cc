// The pool of writers; see write_pool.h for how it works and why.
#include "write_pool/write_pool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "write_pool/mutex.h"

#ifndef PELTRAK_WRITERS
#define PELTRAK_WRITERS 2
#endif

namespace peltrak {

using Block = ByteSink::Block;

// The free blocks, the one freed longest ago first: a ring with room for every block of the
// pool, so that freeing one never asks for memory, which a writer could not be refused.
class FreeBlocks {
 public:
  // Room for `count` blocks; the pool never holds more.
  void make_room(std::size_t count) { ring_.resize(count); }
  bool empty() const { return size_ == 0; }
  void push_back(Block block) { ring_[(first_ + size_++) % ring_.size()] = std::move(block); }
  Block pop_front() {
    Block block = std::move(ring_[first_]);
    first_ = (first_ + 1) % ring_.size();
    --size_;
    return block;
  }

 private:
  std::vector<Block> ring_;
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

// The files with work and none being written, in the order they got it, linked through the
// files themselves: queueing one never asks for memory, so a writer can always queue again
// a file with more to do.
class ReadyFiles {
 public:
  bool empty() const { return !first_; }
  void push_back(std::shared_ptr<PooledFile> file);
  std::shared_ptr<PooledFile> pop_front();

 private:
  std::shared_ptr<PooledFile> first_;
  PooledFile* last_ = nullptr;
};

// What the writers share. The mutex guards what is marked so; the block size and the stop
// are fixed at the start, and the threads are touched by the pool's owner alone.
struct PoolState {
  PoolState(std::size_t size, std::function<bool()> stop)
      : block_size(size), stopped(stop ? std::move(stop) : [] { return false; }) {}
  const std::size_t block_size;
  const std::function<bool()> stopped;
  Mutex mutex;
  CondVar work_ready;                            // writers wait for a file with work
  CondVar block_freed;                           // run_or_wait() sleeps on it: a job has ended
  ReadyFiles ready GUARDED_BY(mutex);            // files with work, none being written
  FreeBlocks free GUARDED_BY(mutex);             // the one freed longest ago first
  std::size_t open_files GUARDED_BY(mutex) = 0;  // handed out and not yet closed
  std::size_t waiting GUARDED_BY(mutex) = 0;     // threads asleep in run_or_wait()
  bool stopping GUARDED_BY(mutex) = false;
  std::vector<std::thread> writers;
};

// A file as the writers see it, and its outcome. A file is in `ready` or with a thread at
// most once (`scheduled`), so one thread at a time touches its sink: the members not guarded
// by the pool's lock belong to the thread that has the file's job, and `error` to any thread
// once `done` says true.
struct PooledFile : PendingClose {
  PooledFile(PoolState& state, WritePool::Create make, std::unique_ptr<ByteSink> made = {})
      : pool(state), create(std::move(make)), sink(std::move(made)) {}
  bool finished() const override { return done.load(std::memory_order_acquire); }
  const OsError& wait() const override;
  PoolState& pool;
  WritePool::Create create;        // until a job makes the file
  std::unique_ptr<ByteSink> sink;  // once it is made
  // Handed over, not yet written.
  std::deque<std::pair<Block, std::size_t>> pieces GUARDED_BY(pool.mutex);
  bool close_asked GUARDED_BY(pool.mutex) = false;
  bool scheduled GUARDED_BY(pool.mutex) = false;
  // A piece found no memory to be queued in, and is lost.
  bool bytes_dropped GUARDED_BY(pool.mutex) = false;
  OsError error;                           // the first failure of its creation, writes or close
  std::atomic<bool> done{false};           // closed: `error` is set for good
  std::shared_ptr<PooledFile> next_ready;  // the file after it in `ready`, under the lock
};

void ReadyFiles::push_back(std::shared_ptr<PooledFile> file) {
  PooledFile* added = file.get();
  (last_ ? last_->next_ready : first_) = std::move(file);
  last_ = added;
}

std::shared_ptr<PooledFile> ReadyFiles::pop_front() {
  std::shared_ptr<PooledFile> file = std::move(first_);
  first_ = std::move(file->next_ready);
  if (!first_) last_ = nullptr;
  return file;
}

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
// gives the next block to fill, or none after a close. Asks for memory only to queue the
// bytes, and when there is none they are lost and the file fails at its close: so a close
// without bytes never fails, and the bytes of a file are never written with a gap unsaid.
Block queue(const std::shared_ptr<PooledFile>& file, Block block, std::size_t size, bool close) {
  PoolState& pool = file->pool;
  MutexLock lock(pool.mutex);
  file->pool.mutex.assert_held();  // the same lock as pool.mutex, by another name
  try {
    if (size != 0) file->pieces.emplace_back(std::move(block), size);
  } catch (const std::bad_alloc&) {
    file->bytes_dropped = true;  // the block, not taken, is free again
  }
  if (block) pool.free.push_back(std::move(block));
  file->close_asked = file->close_asked || close;
  if (!file->scheduled && (size != 0 || close)) {
    file->scheduled = true;
    pool.ready.push_back(file);
    pool.work_ready.notify_one();
  }
  if (close) return nullptr;
  while (pool.free.empty()) run_or_wait(pool);
  return pool.free.pop_front();
}

// Outside the lock: makes the file unless it is made or the run was stopped (its bytes then
// go nowhere), writes the piece, and with `close` closes it.
void do_job(PooledFile& file, const std::pair<Block, std::size_t>& piece, bool close) {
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

// The job of do_job, whose failure for want of memory is the file's error: it runs on a
// writer, whose thread an exception would end with the whole program. A sink whose close did
// not finish is closed when it is let go of.
void run_job(PooledFile& file, const std::pair<Block, std::size_t>& piece, bool close) {
  bool memory_failed = false;
  try {
    do_job(file, piece, close);
  } catch (const std::bad_alloc&) {
    memory_failed = true;
  } catch (const std::length_error&) {
    memory_failed = true;
  }
  if (!memory_failed) return;
  file.create = nullptr;
  if (!file.error.failed()) file.error = out_of_memory();
}

// Under the lock, which it lets go of while it works: takes the first file with work and
// writes one of its blocks; then frees the block, ends a closed file, queues again one with
// more to do, and wakes the threads that wait for that.
void run_next_job(PoolState& pool) REQUIRES(pool.mutex) {
  std::shared_ptr<PooledFile> file = pool.ready.pop_front();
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
    if (file->bytes_dropped && !file->error.failed()) file->error = out_of_memory();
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

// Until the file is closed, does queued jobs or sleeps until one ends.
const OsError& PooledFile::wait() const {
  if (finished()) return error;
  MutexLock lock(pool.mutex);
  while (!finished()) run_or_wait(pool);
  return error;
}

PooledSink::PooledSink(std::shared_ptr<PooledFile> file) : file_(std::move(file)) {
  MutexLock lock(file_->pool.mutex);
  ++file_->pool.open_files;
}

// A close without bytes asks for no memory, so this never throws, not even while an
// exception for want of memory passes.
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
  return CloseOutcome(std::shared_ptr<const PendingClose>(file_));
}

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

// The blocks are made before the writers start, so that a failure to make them leaves no
// thread behind; a thread the system or the memory does not give means fewer writers, and
// none means writing on the caller's thread, without the blocks.
WritePool::WritePool(std::size_t writers, std::size_t block_size, std::function<bool()> stopped)
    : state_(std::make_unique<PoolState>(block_size, std::move(stopped))) {
  if (writers == 0) return;
  {
    MutexLock lock(state_->mutex);  // no writer runs yet: the lock only states the rule
    state_->free.make_room(kBlockCount);
    for (std::size_t i = 0; i < kBlockCount; ++i)
      state_->free.push_back(Block(new char[block_size]));
  }
  state_->writers.reserve(writers);
  try {
    for (std::size_t i = 0; i < writers; ++i)
      state_->writers.emplace_back([pool = state_.get()] { run_writer(*pool); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (threaded()) return;
  MutexLock lock(state_->mutex);
  state_->free = FreeBlocks();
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
