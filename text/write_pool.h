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
// pass waits only for a free block: the pool makes its kBlockCount blocks when it starts and
// hands them out in turn, so its memory is the same however long the log and whatever the
// pace. With no writers everything happens on the caller's thread, at once and in order: a
// file is created when it is opened, and its sink is the created one itself.
//
// One mutex guards the queue of files with work, each file's queued blocks and flags, the
// free blocks and the counts; the creations, writes and closes run outside it. A file is in
// the queue, or with a writer, at most once, so one writer at a time touches its sink, and
// the hand-over through the mutex orders the writers' accesses. A writer takes one block of
// a file at a time, and puts the file back at the end of the queue while it has more, so
// that its blocks are soon free again and a long file keeps no other from its turn. A writer
// is woken only once kBytesToWake are queued or the pass waits, and a pass waiting for a
// block only once a quarter of them are free or no file waits for a writer: waking a thread
// costs more than writing a small file.
#ifndef PELTRAK_TEXT_WRITE_POOL_H_
#define PELTRAK_TEXT_WRITE_POOL_H_

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/platform.h"

namespace peltrak {

struct PooledFile;
struct PoolState;

/// The outcome of a file handed to the pool: its first failure, or none.
class CloseOutcome {
 public:
  /// An outcome known at once.
  explicit CloseOutcome(OsError error = {}) : error_(std::move(error)) {}
  /// The outcome of `file`, known once a writer has closed it.
  explicit CloseOutcome(std::shared_ptr<PooledFile> file) : file_(std::move(file)) {}
  /// True once the file is closed.
  bool ready() const;
  /// The outcome; waits until the file is closed.
  const OsError& get() const;

 private:
  std::shared_ptr<PooledFile> file_;  // none when the outcome was known at once
  OsError error_;
};

/// A file of the pool as the pass sees it: a TextWriter hands it whole blocks.
class PooledSink : public ByteSink {
 public:
  using Block = std::unique_ptr<char[]>;
  /// The sink of `file`, which the pool counts as open until its close is queued.
  explicit PooledSink(std::shared_ptr<PooledFile> file) : file_(std::move(file)) {}
  ~PooledSink() override;
  /// The size of the pool's blocks.
  std::size_t block_size() const;
  /// Queues the first `size` bytes of `block` (none when it is null: the first block), and
  /// gives a block to fill next; waits while the pool holds its most.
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
  std::shared_ptr<PooledFile> file_;
  bool closed_ = false;  // its close is queued
};

/// The writers and their blocks.
class WritePool {
 public:
  using Create = std::function<Result<std::unique_ptr<ByteSink>>()>;
  /// The blocks of a pool with writers: with 128 KiB blocks 2.5 MiB, enough for every writer
  /// to have work while the pass fills the next blocks.
  static constexpr std::size_t kBlockCount = 20;

  /// The number of writers the product runs with, fixed when it is built.
  static std::size_t default_writers();

  /// `writers` threads (none: everything on the caller's thread), blocks of `block_size`
  /// bytes; a file whose creation comes after `stopped` says true is not created.
  WritePool(std::size_t writers, std::size_t block_size, std::function<bool()> stopped = {});
  /// Finishes every job queued (drain()), then ends the writers.
  ~WritePool();

  /// True when files are written by writers of their own.
  bool threaded() const;
  /// The sink of a file that `create` makes: without writers made now, and `create`'s result
  /// itself; with them a PooledSink, the file made on a writer once it is handed over.
  Result<std::unique_ptr<ByteSink>> open(Create create);
  /// A sink for `sink`, already made: written by the writers when there are any.
  std::unique_ptr<ByteSink> adopt(std::unique_ptr<ByteSink> sink);
  /// Waits until every file handed over is closed.
  void drain();

 private:
  std::unique_ptr<PoolState> state_;
};

}  // namespace peltrak

#endif  // PELTRAK_TEXT_WRITE_POOL_H_
