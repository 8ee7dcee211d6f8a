// The pool of writers; see write_pool.h.
//
// One mutex guards the queue of files with work, each file's queued blocks and flags, the
// free blocks and the counts; the creations, writes and closes run outside it. A file is
// in the queue, or with a writer, at most once (`scheduled`), so one writer at a time
// touches its sink, and the hand-over through the mutex orders the writers' accesses.
// A writer takes all the blocks a file has queued at once. No thread waits but on a
// condition variable, and a writer is woken only when one is idle.
#include "text/write_pool.h"

#include <cstring>
#include <system_error>

#ifndef PELTRAK_WRITERS
#define PELTRAK_WRITERS 2
#endif

namespace peltrak {

// A file as the writers see it.
struct PooledSink::File {
  WritePool::Create create;        // until a writer makes the file
  std::unique_ptr<ByteSink> sink;  // once it is made
  std::deque<Piece> pieces;        // handed over, not yet written
  bool close_asked = false;
  bool scheduled = false;  // in the queue or with a writer
  OsError error;           // the first failure of its creation, writes or close
  std::shared_ptr<CloseOutcome::State> closed = std::make_shared<CloseOutcome::State>();
};

namespace {

// The bytes handed over at a time, which wake a writer: waking one costs more than writing a
// small file. It then takes up every file queued, and wakes another while more wait. A file
// counts as kBytesPerFile more, for its making.
constexpr std::size_t kBytesToWake = 256 * 1024;
constexpr std::size_t kBytesPerFile = 32 * 1024;

// The bytes a writer takes at a time: its blocks are free again only once all are written.
constexpr std::size_t kBatchBytes = 256 * 1024;

}  // namespace

std::size_t WritePool::default_writers() {
  return PELTRAK_WRITERS;
}

CloseOutcome::CloseOutcome(OsError error) : state_(std::make_shared<State>()) {
  state_->error = std::move(error);
  state_->done.store(true, std::memory_order_release);
}

const OsError& CloseOutcome::get() const {
  if (!ready()) pool_->wait_for(*state_);
  return state_->error;
}

PooledSink::~PooledSink() {
  if (!closed_) (void)close_later(nullptr, 0);
}

std::size_t PooledSink::block_size() const {
  return pool_.block_size_;
}

PooledSink::Block PooledSink::acquire() {
  return pool_.acquire();
}

PooledSink::Block PooledSink::hand_over(Block block, std::size_t size) {
  pool_.queue(file_, std::move(block), size, false);
  return pool_.acquire();
}

CloseOutcome PooledSink::close_later(Block last, std::size_t size) {
  if (closed_) return outcome_;
  closed_ = true;
  outcome_ = CloseOutcome(file_->closed, &pool_);
  pool_.queue(file_, std::move(last), size, true);
  return outcome_;
}

OsError PooledSink::write(const char* data, std::size_t size) {
  while (size != 0) {
    Block block = pool_.acquire();
    std::size_t n = size < block_size() ? size : block_size();
    std::memcpy(block.get(), data, n);
    pool_.queue(file_, std::move(block), n, false);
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
  auto file = std::make_shared<File>();
  file->create = std::move(create);
  return pooled(std::move(file));
}

std::unique_ptr<ByteSink> WritePool::adopt(std::unique_ptr<ByteSink> sink) {
  if (!threaded()) return sink;
  auto file = std::make_shared<File>();
  file->sink = std::move(sink);
  return pooled(std::move(file));
}

// Counts the file among the open ones and gives its sink.
std::unique_ptr<ByteSink> WritePool::pooled(std::shared_ptr<File> file) {
  ++open_files_;
  return std::unique_ptr<ByteSink>(new PooledSink(*this, std::move(file)));
}

void WritePool::drain() {
  if (!threaded()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  publish(lock, true);
  block_freed_.wait(lock, [this] { return open_files_ == 0; });
}

// A block to fill: a spare one; else, once the free ones are taken back, one of them or a new
// one while fewer than the most are made; else the next one a writer frees.
WritePool::Block WritePool::acquire() {
  if (spare_.empty()) try_publish();
  if (spare_.empty() && blocks_made_ < kMostBlocks) {
    ++blocks_made_;
    return Block(new char[block_size_]);
  }
  if (spare_.empty()) {
    std::unique_lock<std::mutex> lock(mutex_);
    publish(lock, true);  // takes back the blocks freed meanwhile, if any
    block_freed_.wait(lock, [this] {
      take_free_blocks();
      return !spare_.empty();
    });
  }
  Block block = std::move(spare_.back());
  spare_.pop_back();
  return block;
}

// Notes `size` bytes of `block` (an empty one is spare again) and with `close` the file's
// close, to be handed to the writers with the next ones.
void WritePool::queue(const std::shared_ptr<File>& file, Block block, std::size_t size,
                      bool close) {
  if (block && size == 0) spare_.push_back(std::move(block));
  pending_.push_back(Pending{file, Piece{size != 0 ? std::move(block) : nullptr, size}, close});
  pending_bytes_ += size + (close ? kBytesPerFile : 0);
  if (pending_bytes_ >= kBytesToWake) try_publish();
}

// Hands the pending work over when the lock is free at once: the pass goes on rather than
// wait for a writer that holds it.
void WritePool::try_publish() {
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (lock.owns_lock()) publish(lock, false);
}

// Under the lock: puts the pending work in the writers' queue, takes back the free blocks,
// and wakes a writer for a batch's worth of work (with `all`, every writer, as the pass is
// about to wait for them).
void WritePool::publish(std::unique_lock<std::mutex>&, bool all) {
  for (Pending& handed : pending_) {
    File& file = *handed.file;
    if (handed.piece.block) file.pieces.push_back(std::move(handed.piece));
    file.close_asked = file.close_asked || handed.close;
    if (!file.scheduled) {
      file.scheduled = true;
      ready_.push_back(std::move(handed.file));
    }
  }
  pending_.clear();
  take_free_blocks();
  bool enough = pending_bytes_ >= kBytesToWake;
  pending_bytes_ = 0;
  if (ready_.empty() || idle_ == 0) return;
  if (all) {
    work_ready_.notify_all();
  } else if (enough) {
    work_ready_.notify_one();
  }
}

// Under the lock: the free blocks become spare ones, the pass's.
void WritePool::take_free_blocks() {
  for (Block& block : free_) spare_.push_back(std::move(block));
  free_.clear();
}

// A writer: takes up the files with work, a batch at a time, until the pool stops and none
// is left. The lock is taken twice a batch, however many files it holds.
void WritePool::run_writer() {
  std::unique_lock<std::mutex> lock(mutex_);
  std::vector<Job> batch;
  for (;;) {
    ++idle_;
    work_ready_.wait(lock, [this] { return !ready_.empty() || stopping_; });
    --idle_;
    if (ready_.empty()) return;
    take_batch(batch);
    // More files waiting: another writer takes them up meanwhile.
    if (!ready_.empty() && idle_ != 0) work_ready_.notify_one();
    lock.unlock();
    for (Job& job : batch) run_job(job);
    lock.lock();
    for (Job& job : batch) finish_job(job);
    batch.clear();
    block_freed_.notify_all();
  }
}

// Under the lock: takes files from the queue, each with its blocks, its close when every
// block is taken, until the batch holds kBatchBytes.
void WritePool::take_batch(std::vector<Job>& batch) {
  std::size_t bytes = 0;
  while (!ready_.empty() && bytes < kBatchBytes) {
    Job job{std::move(ready_.front()), {}, false};
    ready_.pop_front();
    std::deque<Piece>& pieces = job.file->pieces;
    while (!pieces.empty() && bytes < kBatchBytes) {
      bytes += pieces.front().size;
      job.pieces.push_back(std::move(pieces.front()));
      pieces.pop_front();
    }
    job.close = job.file->close_asked && pieces.empty();
    bytes += kBytesPerFile;
    batch.push_back(std::move(job));
  }
}

// Runs a file's part of a batch, outside the lock: its making if it is not made yet, its
// blocks in order, its close if it was asked for.
void WritePool::run_job(Job& job) {
  File& file = *job.file;
  if (file.create) create(file);
  for (Piece& piece : job.pieces) {
    if (file.sink && !file.error.failed())
      file.error = file.sink->write(piece.block.get(), piece.size);
  }
  if (job.close && file.sink) {
    OsError closed = file.sink->close();
    if (!file.error.failed()) file.error = std::move(closed);
  }
}

// Makes the file, unless the run was stopped before: it is then never made, and its bytes
// go nowhere.
void WritePool::create(File& file) {
  Create make = std::move(file.create);
  file.create = nullptr;
  if (stopped_ && stopped_()) return;
  Result<std::unique_ptr<ByteSink>> made = make();
  if (made.ok()) {
    file.sink = std::move(made.value());
  } else {
    file.error = made.error();
  }
}

// Under the lock: frees the blocks written, tells the outcome of a close, and queues the
// file again when more was handed over meanwhile.
void WritePool::finish_job(Job& job) {
  File& file = *job.file;
  for (Piece& piece : job.pieces) free_.push_back(std::move(piece.block));
  if (job.close) {
    file.closed->error = file.error;
    file.closed->done.store(true, std::memory_order_release);
    --open_files_;
    file.sink.reset();
    file.scheduled = false;
  } else if (!file.pieces.empty() || file.close_asked) {
    ready_.push_back(std::move(job.file));  // stays scheduled
  } else {
    file.scheduled = false;
  }
}

// Waits until the close of `state` is done.
void WritePool::wait_for(const CloseOutcome::State& state) {
  std::unique_lock<std::mutex> lock(mutex_);
  publish(lock, true);
  block_freed_.wait(lock, [&state] { return state.done.load(std::memory_order_acquire); });
}

}  // namespace peltrak
