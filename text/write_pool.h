// The write path: a pool of writer threads that create, write and close the outputs of
// the pass while it goes on reading, so that making many files costs no more than the
// system can make them in parallel.
//
// The pass gets a ByteSink for each output from the pool. A TextWriter over one fills the
// pool's blocks and hands each full one over (moved, not copied), and its last one at its
// close; a file that fits in one block is so handed over whole, and made, written and closed
// at one go on whichever writer is free. The jobs of one file run in order and on one
// writer at a time, those of different files in parallel. A file's outcome (the first
// error of its creation, writes and close) is known later, through its CloseOutcome. The
// pass waits only for a free block: the pool makes its kMostBlocks when it starts and hands
// them out in turn, so its memory is the same however long the log and whatever the pace.
// With no writers everything happens on the caller's thread, at once and in order: a file is
// created when it is opened, and its sink is the created one itself.
#ifndef PELTRAK_TEXT_WRITE_POOL_H_
#define PELTRAK_TEXT_WRITE_POOL_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace peltrak {

class WritePool;
struct PooledFile;

/// The outcome of a file handed to the pool: its first failure, or none.
class CloseOutcome {
 public:
  /// An outcome known at once.
  explicit CloseOutcome(OsError error = {});
  /// True once the file is closed.
  bool ready() const;
  /// The outcome; waits until the file is closed.
  const OsError& get() const;

 private:
  friend class PooledSink;
  CloseOutcome(std::shared_ptr<PooledFile> file, WritePool* pool);

  std::shared_ptr<PooledFile> file_;
  WritePool* pool_ = nullptr;  // only used while the file is not closed
};

/// A file of the pool as the pass sees it: a TextWriter hands it whole blocks.
class PooledSink : public ByteSink {
 public:
  using Block = std::unique_ptr<char[]>;
  ~PooledSink() override;
  /// The size of the pool's blocks.
  std::size_t block_size() const;
  /// A block to fill; waits while the pool holds its most.
  Block acquire();
  /// Queues the first `size` bytes of `block`, and gives a block to fill next.
  Block hand_over(Block block, std::size_t size);
  /// Queues the first `size` bytes of `last` (none when it is null) and the close.
  CloseOutcome close_later(Block last, std::size_t size);
  /// Copies the bytes into blocks of their own and queues them.
  OsError write(const char* data, std::size_t size) override;
  /// Queues the close and waits for the outcome.
  OsError close() override;
  /// The outcome once the file is closed; none before.
  const OsError& error() const override;

 private:
  friend class WritePool;
  PooledSink(WritePool& pool, std::shared_ptr<PooledFile> file)
      : pool_(pool), file_(std::move(file)) {}

  WritePool& pool_;
  std::shared_ptr<PooledFile> file_;
  CloseOutcome outcome_;
  bool closed_ = false;
};

/// The writers and their blocks.
class WritePool {
 public:
  using Block = PooledSink::Block;
  using Create = std::function<Result<std::unique_ptr<ByteSink>>()>;
  /// The blocks of a pool with writers: with 128 KiB blocks 2.5 MiB, enough for every writer
  /// to have work while the pass fills the next blocks.
  static constexpr std::size_t kMostBlocks = 20;

  /// The number of writers the product runs with, fixed when it is built.
  static std::size_t default_writers();

  /// `writers` threads (none: everything on the caller's thread), blocks of `block_size`
  /// bytes; a file whose creation comes after `stopped` says true is not created.
  WritePool(std::size_t writers, std::size_t block_size, std::function<bool()> stopped = {});
  /// Finishes every job queued (drain()), then ends the writers.
  ~WritePool();
  WritePool(const WritePool&) = delete;
  WritePool& operator=(const WritePool&) = delete;

  /// True when files are written by writers of their own.
  bool threaded() const { return !writers_.empty(); }
  /// The sink of a file that `create` makes: without writers made now, and `create`'s result
  /// itself; with them a PooledSink, the file made on a writer once it is handed over.
  Result<std::unique_ptr<ByteSink>> open(Create create);
  /// A sink for `sink`, already made: written by the writers when there are any.
  std::unique_ptr<ByteSink> adopt(std::unique_ptr<ByteSink> sink);
  /// Waits until every file handed over is closed.
  void drain();

 private:
  friend class PooledSink;
  friend class CloseOutcome;
  friend struct PooledFile;
  struct Piece {
    Block block;
    std::size_t size = 0;
  };

  std::unique_ptr<ByteSink> pooled(Create create, std::unique_ptr<ByteSink> sink);
  Block take_block(std::unique_lock<std::mutex>& lock);
  Block queue(const std::shared_ptr<PooledFile>& file, Block block, std::size_t size, bool close);
  void wake(bool all);
  void run_writer();
  void run_job(PooledFile& file, std::vector<Piece>& pieces, bool close);
  bool finish_job(std::shared_ptr<PooledFile> file, std::vector<Piece>& pieces, bool close);
  void wait_until(const std::function<bool()>& done);

  std::size_t block_size_;
  std::function<bool()> stopped_;
  std::mutex mutex_;                     // guards all below but the writers themselves
  std::condition_variable work_ready_;   // writers wait for a file with work
  std::condition_variable block_freed_;  // the pass waits for a block or a close
  std::deque<std::shared_ptr<PooledFile>> ready_;
  std::deque<Block> free_;          // the oldest freed first
  std::size_t unwoken_bytes_ = 0;   // queued since a writer was last woken
  std::size_t open_files_ = 0;      // handed over and not yet closed
  std::size_t idle_ = 0;            // writers waiting for work
  bool block_awaited_ = false;      // the pass waits for a free block
  std::size_t closes_awaited_ = 0;  // waits for a close or for every file
  bool stopping_ = false;
  std::vector<std::thread> writers_;
};

}  // namespace peltrak

#endif  // PELTRAK_TEXT_WRITE_POOL_H_
