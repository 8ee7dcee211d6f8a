// The pool of writers; see write_pool.h.
//
// One mutex guards the queue of files with work, each file's queued blocks and flags, the
// free blocks and the counts; the creations, writes and closes run outside it. A file is in
// the queue, or with a writer, at most once (`scheduled`), so one writer at a time touches
// its sink, and the hand-over through the mutex orders the writers' accesses. A writer is
// woken only when one is idle, and only once kBytesToWake are queued or the pass waits:
// waking one costs more than writing a small file.
#include "text/write_pool.h"

#include <cstring>
#include <system_error>

#ifndef PELTRAK_WRITERS
#define PELTRAK_WRITERS 2
#endif

namespace peltrak {

// A file as the writers see it, and its outcome.
struct PooledFile {
  explicit PooledFile(bool closed = false) : done(closed) {}
  WritePool::Create create;             // until a writer makes the file
  std::unique_ptr<ByteSink> sink;       // once it is made
  std::deque<WritePool::Piece> pieces;  // handed over, not yet written
  bool close_asked = false;
  bool scheduled = false;         // in the queue or with a writer
  OsError error;                  // the first failure of its creation, writes or close
  std::atomic<bool> done{false};  // closed: `error` is set for good
};

namespace {

// Bytes queued that wake a writer; a file's making counts as kBytesPerFile. A writer takes
// at most kBatchBytes of a file at a time, so that its blocks are soon free again.
constexpr std::size_t kBytesToWake = 256 * 1024;
constexpr std::size_t kBytesPerFile = 32 * 1024;
constexpr std::size_t kBatchBytes = 256 * 1024;
// A pass waiting for a block is woken once this many are free, or no file waits for a
// writer: waking it for each one costs more than the small file that frees it.
constexpr std::size_t kBlocksToWake = WritePool::kMostBlocks / 4;

}  // namespace

std::size_t WritePool::default_writers() {
  return PELTRAK_WRITERS;
}

// A success is one record shared by all, so that a sink's outcome before its close, or that
// of a file written inline, costs no allocation.
CloseOutcome::CloseOutcome(OsError error) {
  static const auto kSuccess = std::make_shared<PooledFile>(true);
  file_ = error.failed() ? std::make_shared<PooledFile>(true) : kSuccess;
  if (error.failed()) file_->error = std::move(error);
}

CloseOutcome::CloseOutcome(std::shared_ptr<PooledFile> file, WritePool* pool)
    : file_(std::move(file)), pool_(pool) {}

bool CloseOutcome::ready() const {
  return file_->done.load(std::memory_order_acquire);
}

const OsError& CloseOutcome::get() const {
  if (!ready()) pool_->wait_until([this] { return ready(); });
  return file_->error;
}

PooledSink::~PooledSink() {
  if (!closed_) (void)close_later(nullptr, 0);
}

std::size_t PooledSink::block_size() const {
  return pool_.block_size_;
}

PooledSink::Block PooledSink::acquire() {
  std::unique_lock<std::mutex> lock(pool_.mutex_);
  return pool_.take_block(lock);
}

PooledSink::Block PooledSink::hand_over(Block block, std::size_t size) {
  return pool_.queue(file_, std::move(block), size, false);
}

CloseOutcome PooledSink::close_later(Block last, std::size_t size) {
  if (closed_) return outcome_;
  closed_ = true;
  outcome_ = CloseOutcome(file_, &pool_);
  (void)pool_.queue(file_, std::move(last), size, true);
  return outcome_;
}

OsError PooledSink::write(const char* data, std::size_t size) {
  for (Block block = acquire(); size != 0;) {
    std::size_t n = size < block_size() ? size : block_size();
    std::memcpy(block.get(), data, n);
    block = hand_over(std::move(block), n);
    data += n;
    size -= n;
  }
  return {};
}

OsError PooledSink::close() {
  return close_later(nullptr, 0).get();
}

const OsError& PooledSink::error() const {
  static const OsError kNone;
  return outcome_.ready() ? outcome_.get() : kNone;
}

WritePool::WritePool(std::size_t writers, std::size_t block_size, std::function<bool()> stopped)
    : block_size_(block_size), stopped_(std::move(stopped)) {
  // Fewer writers when the system gives no more threads; none means writing here.
  try {
    for (std::size_t i = 0; i < writers; ++i) writers_.emplace_back([this] { run_writer(); });
  } catch (const std::system_error&) {
  }
  // Every block is made now and they are handed out in turn, so that the memory the pool
  // holds does not depend on how far the writers fell behind: the same for any log.
  if (!writers_.empty())
    for (std::size_t i = 0; i < kMostBlocks; ++i) free_.emplace_back(new char[block_size_]);
}

WritePool::~WritePool() {
  if (writers_.empty()) return;
  drain();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& writer : writers_) writer.join();
}

Result<std::unique_ptr<ByteSink>> WritePool::open(Create create) {
  if (!threaded()) return create();
  return pooled(std::move(create), nullptr);
}

std::unique_ptr<ByteSink> WritePool::adopt(std::unique_ptr<ByteSink> sink) {
  if (!threaded()) return sink;
  return pooled(nullptr, std::move(sink));
}

// A file to be made by `create` or made already as `sink`, counted among the open ones.
std::unique_ptr<ByteSink> WritePool::pooled(Create create, std::unique_ptr<ByteSink> sink) {
  auto file = std::make_shared<PooledFile>();
  file->create = std::move(create);
  file->sink = std::move(sink);
  std::lock_guard<std::mutex> lock(mutex_);
  ++open_files_;
  return std::unique_ptr<ByteSink>(new PooledSink(*this, std::move(file)));
}

void WritePool::drain() {
  if (threaded()) wait_until([this] { return open_files_ == 0; });
}

// Under the lock: the block freed longest ago, or the next one a writer frees.
WritePool::Block WritePool::take_block(std::unique_lock<std::mutex>& lock) {
  if (free_.empty()) {
    wake(true);
    block_awaited_ = true;
    block_freed_.wait(lock, [this] { return !free_.empty(); });
    block_awaited_ = false;
  }
  Block block = std::move(free_.front());
  free_.pop_front();
  return block;
}

// Queues `size` bytes of `block` (an empty one is free again) and with `close` the file's
// close; gives the next block to fill, or none after a close.
WritePool::Block WritePool::queue(const std::shared_ptr<PooledFile>& file, Block block,
                                  std::size_t size, bool close) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (size != 0) file->pieces.push_back(Piece{std::move(block), size});
  if (block) free_.push_back(std::move(block));
  file->close_asked = file->close_asked || close;
  if (!file->scheduled) {
    file->scheduled = true;
    ready_.push_back(file);
  }
  unwoken_bytes_ += size + (close ? kBytesPerFile : 0);
  if (unwoken_bytes_ >= kBytesToWake) wake(false);
  return close ? nullptr : take_block(lock);
}

// Under the lock: wakes a writer, or with `all` every one, as the pass is about to wait.
void WritePool::wake(bool all) {
  unwoken_bytes_ = 0;
  if (ready_.empty() || idle_ == 0) return;
  all ? work_ready_.notify_all() : work_ready_.notify_one();
}

// A writer: takes up a file with work, at most kBatchBytes of it at a time, until the pool
// stops and none is left.
void WritePool::run_writer() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (std::vector<Piece> pieces;; pieces.clear()) {
    ++idle_;
    work_ready_.wait(lock, [this] { return !ready_.empty() || stopping_; });
    --idle_;
    if (ready_.empty()) return;
    std::shared_ptr<PooledFile> file = std::move(ready_.front());
    ready_.pop_front();
    bool wake_another = !ready_.empty() && idle_ != 0;  // to take those up
    for (std::size_t bytes = 0; !file->pieces.empty() && bytes < kBatchBytes;) {
      bytes += file->pieces.front().size;
      pieces.push_back(std::move(file->pieces.front()));
      file->pieces.pop_front();
    }
    bool close = file->close_asked && file->pieces.empty();
    lock.unlock();
    if (wake_another) work_ready_.notify_one();
    run_job(*file, pieces, close);
    lock.lock();
    if (finish_job(std::move(file), pieces, close)) {
      lock.unlock();  // so that the woken pass does not wait for this lock at once
      block_freed_.notify_all();
      lock.lock();
    }
  }
}

// Outside the lock: makes the file if it is not made yet (unless the run was stopped: it is
// then never made, and its bytes go nowhere), writes its pieces in order, and closes it.
void WritePool::run_job(PooledFile& file, std::vector<Piece>& pieces, bool close) {
  if (file.create) {
    Create make = std::move(file.create);
    file.create = nullptr;
    if (!stopped_ || !stopped_()) {
      Result<std::unique_ptr<ByteSink>> made = make();
      if (made.ok()) file.sink = std::move(made.value());
      if (!made.ok()) file.error = made.error();
    }
  }
  for (Piece& piece : pieces) {
    if (file.sink && !file.error.failed())
      file.error = file.sink->write(piece.block.get(), piece.size);
  }
  if (close && file.sink) {
    OsError closed = file.sink->close();
    if (!file.error.failed()) file.error = std::move(closed);
  }
}

// Under the lock: frees the blocks written, tells the outcome of a close, and queues the
// file again when more was handed over meanwhile; true when the pass is to be woken.
bool WritePool::finish_job(std::shared_ptr<PooledFile> file, std::vector<Piece>& pieces,
                           bool close) {
  for (Piece& piece : pieces) free_.push_back(std::move(piece.block));
  if (close) {
    file->sink.reset();
    file->done.store(true, std::memory_order_release);
    --open_files_;
  }
  file->scheduled = !close && (!file->pieces.empty() || file->close_asked);
  if (file->scheduled) ready_.push_back(std::move(file));
  bool blocks_enough = free_.size() >= kBlocksToWake || ready_.empty();
  return (close && closes_awaited_ != 0) || (block_awaited_ && blocks_enough);
}

// Waits, every writer woken, until `done` says true.
void WritePool::wait_until(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake(true);
  ++closes_awaited_;
  block_freed_.wait(lock, done);
  --closes_awaited_;
}

}  // namespace peltrak
