// The write path: writer threads create, write and close the pass's outputs while it reads
// on, since making a file costs more than its bytes and a few threads make many files in
// about half the time of one. A PooledSink gives out the pool's blocks; its writer (a
// TextWriter) fills them and hands each back whole (a small file is so one job: made,
// written, closed), and the file's outcome comes later. A file's blocks are written in order
// by one thread at a time, files in parallel. The pass waits only for a free block; all
// kBlockCount are made at the start and handed out in turn, so memory is the same for any
// log. A writer is woken as a file gets work, and as a waiting thread leaves a file queued
// again; a waiting thread as a job ends. A thread that must wait (for a block, a close, the
// drain) first does the queued jobs itself, which on a log of many small files, where making
// them is the limit, adds a third maker with no wake-up. With no writers everything is done
// at once. The lock's rules are checked by clang's thread-safety analysis (mutex.h). Memory
// that can not be had is a file's failure, never the program's end: a writer's job that runs
// out of it fails its file "out of memory", and the pool's own bookkeeping on the writers
// (freeing a block, queueing a file again) asks for none.
#ifndef PELTRAK_WRITE_POOL_WRITE_POOL_H_
#define PELTRAK_WRITE_POOL_WRITE_POOL_H_

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/platform.h"

namespace peltrak {

struct PooledFile;
struct PoolState;

/// A file of the pool as the pass sees it: its writer fills the pool's blocks and hands each
/// over whole.
class PooledSink : public ByteSink {
 public:
  /// The sink of `file`, counted as open until its close is queued.
  explicit PooledSink(std::shared_ptr<PooledFile> file);
  ~PooledSink() override;
  /// The size of the pool's blocks.
  std::size_t block_size() const override;
  /// Queues the first `size` bytes of `block` (none when it is null: the first call) and
  /// gives the next block to fill; waits while none is free, doing queued jobs meanwhile.
  Block hand_over(Block block, std::size_t size) override;
  /// Queues the first `size` bytes of `last` (none when it is null) and the close; the
  /// outcome is known once a writer has closed the file.
  CloseOutcome close_later(Block last, std::size_t size) override;
  /// Copies bytes that lie elsewhere into the pool's blocks and queues them.
  OsError write(const char* data, std::size_t size) override;
  /// Queues the close and waits for the outcome.
  OsError close() override;

 private:
  std::shared_ptr<PooledFile> file_;
  bool closed_ = false;  // its close is queued
};

/// The writers and their blocks.
class WritePool {
 public:
  using Create = std::function<Result<std::unique_ptr<ByteSink>>()>;
  /// The blocks of a pool with writers: of 128 KiB, 2.5 MiB, enough for every writer to have
  /// work while the pass fills the next.
  static constexpr std::size_t kBlockCount = 20;

  /// The number of writers the product runs with, fixed when it is built.
  static std::size_t default_writers();

  /// `writers` threads (none: everything on the caller's thread), blocks of `block_size`
  /// bytes; a file whose creation comes after `stopped` says true is not created.
  WritePool(std::size_t writers, std::size_t block_size, std::function<bool()> stopped = {});
  /// Finishes every file handed over (drain()), then ends the writers.
  ~WritePool();

  /// True when files are written by writers of their own.
  bool threaded() const;
  /// The sink of the file that `create` makes: without writers, `create`'s result, made
  /// now; with them a PooledSink, the file made on a writer once it is handed over.
  Result<std::unique_ptr<ByteSink>> open(Create create);
  /// A sink for `sink`, already made: written by the writers when there are any.
  std::unique_ptr<ByteSink> adopt(std::unique_ptr<ByteSink> sink);
  /// Waits until every file handed over is closed, doing queued jobs meanwhile.
  void drain();

 private:
  std::unique_ptr<PoolState> state_;
};

}  // namespace peltrak

#endif  // PELTRAK_WRITE_POOL_WRITE_POOL_H_
