// The pool of writers; see write_pool.h for how it works and why.
#include "text/write_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifndef PELTRAK_WRITERS
#define PELTRAK_WRITERS 2
#endif

namespace peltrak {

using Block = PooledSink::Block;

// The writers and what they share: the mutex guards all of it but the writers themselves.
struct PoolState {
  PoolState(std::size_t size, std::function<bool()> stop)
      : block_size(size), stopped(stop ? std::move(stop) : [] { return false; }) {}

  const std::size_t block_size;
  const std::function<bool()> stopped;
  std::mutex mutex;
  std::condition_variable work_ready;   // writers wait for a file with work
  std::condition_variable block_freed;  // the pass waits for a block or a close
  std::deque<std::shared_ptr<PooledFile>> ready;
  std::deque<Block> free;          // the one freed longest ago first
  std::size_t unwoken_bytes = 0;   // queued since a writer was last woken
  std::size_t open_files = 0;      // handed over and not yet closed
  std::size_t blocks_awaited = 0;  // waits for a free block
  std::size_t closes_awaited = 0;  // waits for a close, or for every file
  bool stopping = false;
  std::vector<std::thread> writers;
};

// A file as the writers see it, and its outcome.
struct PooledFile {
  struct Piece {
    Block block;
    std::size_t size = 0;
  };
  PooledFile(PoolState& state, WritePool::Create make, std::unique_ptr<ByteSink> made)
      : pool(state), create(std::move(make)), sink(std::move(made)) {}

  PoolState& pool;
  WritePool::Create create;        // until a writer makes the file
  std::unique_ptr<ByteSink> sink;  // once it is made
  std::deque<Piece> pieces;        // handed over, not yet written
  bool close_asked = false;
  bool scheduled = false;         // in the queue or with a writer
  OsError error;                  // the first failure of its creation, writes or close
  std::atomic<bool> done{false};  // closed: `error` is set for good
};

namespace {

// Bytes queued that wake a writer; a file's making counts as kBytesPerFile.
constexpr std::size_t kBytesToWake = 256 * 1024;
constexpr std::size_t kBytesPerFile = 32 * 1024;
// A pass waiting for a block is woken once this many are free, or no file waits for a
// writer: waking it for each block costs more than the small file that frees it.
constexpr std::size_t kBlocksToWake = WritePool::kBlockCount / 4;

// Under the lock: wakes a writer, or with `all` every one, as the pass is about to wait.
void wake(PoolState& pool, bool all) {
  pool.unwoken_bytes = 0;
  if (pool.ready.empty()) return;
  all ? pool.work_ready.notify_all() : pool.work_ready.notify_one();
}

// Waits, every writer woken, until `done` says true.
void wait_until(PoolState& pool, const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(pool.mutex);
  wake(pool, true);
  ++pool.closes_awaited;
  pool.block_freed.wait(lock, done);
  --pool.closes_awaited;
}

// Under the lock: the block freed longest ago, or the next one a writer frees.
Block take_block(PoolState& pool, std::unique_lock<std::mutex>& lock) {
  if (pool.free.empty()) {
    wake(pool, true);
    ++pool.blocks_awaited;
    pool.block_freed.wait(lock, [&pool] { return !pool.free.empty(); });
    --pool.blocks_awaited;
  }
  Block block = std::move(pool.free.front());
  pool.free.pop_front();
  return block;
}

// Queues `size` bytes of `block` (an empty one is free again) and with `close` the file's
// close; gives the next block to fill, or none after a close. A file with nothing to do yet
// is not queued: it is made only once it is handed over.
Block queue(const std::shared_ptr<PooledFile>& file, Block block, std::size_t size, bool close) {
  PoolState& pool = file->pool;
  std::unique_lock<std::mutex> lock(pool.mutex);
  if (size != 0) file->pieces.push_back(PooledFile::Piece{std::move(block), size});
  if (block) pool.free.push_back(std::move(block));
  file->close_asked = file->close_asked || close;
  if (!file->scheduled && (size != 0 || close)) {
    file->scheduled = true;
    pool.ready.push_back(file);
  }
  pool.unwoken_bytes += size + (close ? kBytesPerFile : 0);
  if (pool.unwoken_bytes >= kBytesToWake) wake(pool, false);
  return close ? nullptr : take_block(pool, lock);
}

// Outside the lock: makes the file if it is not made yet (unless the run was stopped: it is
// then never made, and its bytes go nowhere), writes the piece, and with `close` closes it.
void run_job(PooledFile& file, const PooledFile::Piece& piece, bool close) {
  if (file.create && !file.pool.stopped()) {
    Result<std::unique_ptr<ByteSink>> made = file.create();
    if (made.ok()) file.sink = std::move(made.value());
    if (!made.ok()) file.error = made.error();
  }
  file.create = nullptr;
  if (piece.size != 0 && file.sink && !file.error.failed())
    file.error = file.sink->write(piece.block.get(), piece.size);
  if (close && file.sink) {
    OsError closed = file.sink->close();
    if (!file.error.failed()) file.error = std::move(closed);
  }
}

// Under the lock: frees the block written, tells the outcome of a close, and queues the
// file again when it has more to do; true when the pass is to be woken.
bool finish_job(std::shared_ptr<PooledFile> file, PooledFile::Piece& piece, bool close) {
  PoolState& pool = file->pool;
  if (piece.block) pool.free.push_back(std::move(piece.block));
  if (close) {
    file->sink.reset();
    file->done.store(true, std::memory_order_release);
    --pool.open_files;
  }
  file->scheduled = !close && (!file->pieces.empty() || file->close_asked);
  if (file->scheduled) pool.ready.push_back(std::move(file));
  bool blocks_enough = pool.free.size() >= kBlocksToWake || pool.ready.empty();
  return (close && pool.closes_awaited != 0) || (pool.blocks_awaited != 0 && blocks_enough);
}

// A writer: takes up a file with work, one block of it at a time, until the pool stops and
// none is left.
void run_writer(PoolState& pool) {
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    pool.work_ready.wait(lock, [&pool] { return !pool.ready.empty() || pool.stopping; });
    if (pool.ready.empty()) return;
    std::shared_ptr<PooledFile> file = std::move(pool.ready.front());
    pool.ready.pop_front();
    bool wake_another = !pool.ready.empty();  // for the rest
    PooledFile::Piece piece;
    if (!file->pieces.empty()) {
      piece = std::move(file->pieces.front());
      file->pieces.pop_front();
    }
    bool close = file->close_asked && file->pieces.empty();
    lock.unlock();
    if (wake_another) pool.work_ready.notify_one();
    run_job(*file, piece, close);
    lock.lock();
    if (finish_job(std::move(file), piece, close)) {
      lock.unlock();  // so that the woken pass does not wait at once for this lock
      pool.block_freed.notify_all();
      lock.lock();
    }
  }
}

// A sink for a file to be made by `create` or made already as `sink`, counted as open.
std::unique_ptr<ByteSink> pooled(PoolState& pool, WritePool::Create create,
                                 std::unique_ptr<ByteSink> sink) {
  auto file = std::make_shared<PooledFile>(pool, std::move(create), std::move(sink));
  std::lock_guard<std::mutex> lock(pool.mutex);
  ++pool.open_files;
  return std::make_unique<PooledSink>(std::move(file));
}

}  // namespace

bool CloseOutcome::ready() const {
  return !file_ || file_->done.load(std::memory_order_acquire);
}

const OsError& CloseOutcome::get() const {
  if (!file_) return error_;
  if (!ready()) wait_until(file_->pool, [this] { return ready(); });
  return file_->error;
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
  if (!closed_) (void)queue(file_, std::move(last), size, true);
  closed_ = true;
  return CloseOutcome(file_);
}

// The block left over is the pool's again, for the next writer to fill.
OsError PooledSink::write(const char* data, std::size_t size) {
  Block block = hand_over(nullptr, 0);
  for (std::size_t n = 0; size != 0; data += n, size -= n) {
    n = std::min(size, block_size());
    std::memcpy(block.get(), data, n);
    block = hand_over(std::move(block), n);
  }
  std::lock_guard<std::mutex> lock(file_->pool.mutex);
  file_->pool.free.push_back(std::move(block));
  return {};
}

OsError PooledSink::close() {
  return close_later(nullptr, 0).get();
}

const OsError& PooledSink::error() const {
  static const OsError kNone;
  return file_->done.load(std::memory_order_acquire) ? file_->error : kNone;
}

std::size_t WritePool::default_writers() {
  return PELTRAK_WRITERS;
}

WritePool::WritePool(std::size_t writers, std::size_t block_size, std::function<bool()> stopped)
    : state_(std::make_unique<PoolState>(block_size, std::move(stopped))) {
  // Fewer writers when the system gives no more threads; none means writing here.
  try {
    for (std::size_t i = 0; i < writers; ++i)
      state_->writers.emplace_back([pool = state_.get()] { run_writer(*pool); });
  } catch (const std::system_error&) {
  }
  // Every block is made now and they are handed out in turn, so that the memory the pool
  // holds does not depend on how far the writers fell behind: the same for any log.
  std::lock_guard<std::mutex> lock(state_->mutex);
  for (std::size_t i = 0; threaded() && i < kBlockCount; ++i)
    state_->free.emplace_back(new char[block_size]);
}

WritePool::~WritePool() {
  if (!threaded()) return;
  drain();
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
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
  return pooled(*state_, std::move(create), nullptr);
}

std::unique_ptr<ByteSink> WritePool::adopt(std::unique_ptr<ByteSink> sink) {
  if (!threaded()) return sink;
  return pooled(*state_, nullptr, std::move(sink));
}

void WritePool::drain() {
  if (threaded()) wait_until(*state_, [this] { return state_->open_files == 0; });
}

}  // namespace peltrak
