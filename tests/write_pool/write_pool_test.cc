// The write pool: every file is made, gets its bytes in order and is closed after its last
// block, whichever writer takes it and however many there are; a failure shows in that
// file's outcome and nowhere else; a file is made only once it is handed over; the writers
// take the jobs while the pass goes on without waiting, a file queued again included; a
// thread that waits on the pool does the queued work itself; memory in flight stays flat; a
// stop keeps the files not yet made from being made, and a drain finishes every file that was.
#include "write_pool/write_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/gate.h"
#include "text/text_stream.h"

namespace peltrak {
namespace {

using testing::Gate;

// The steps of a file at which a test may hold its writer.
enum class Step { kNone, kCreated, kWritten, kClosed };

// A journal's room when its writes never fail.
constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

// What a writer did for one file, in order, and the bytes it took. Touched by one writer at
// a time, and read by the test once the file's outcome is known.
struct Journal {
  std::vector<std::string> steps;
  std::vector<std::thread::id> threads;  // the thread of each step
  std::string bytes;
  std::thread::id made_on;
  std::size_t room = kNoLimit;  // a write past this many bytes fails
  OsError refusal;              // the creation fails so
  Step pause_at = Step::kNone;  // the writer waits at `go_on` there
  Gate reached;                 // opened as the writer reaches pause_at
  Gate go_on;
  Gate closed;  // opened as the file is closed
};

// Waits at the journal's gate when the writer has reached `step`.
void pause_if_at(Journal& journal, Step step) {
  if (journal.pause_at != step) return;
  journal.reached.open();
  journal.go_on.wait();
}

// A sink that notes each write and the close in its journal.
class JournalSink : public ByteSink {
 public:
  explicit JournalSink(Journal& journal) : journal_(journal) {}
  OsError write(const char* data, std::size_t size) override {
    journal_.steps.push_back("write " + std::to_string(size));
    journal_.threads.push_back(std::this_thread::get_id());
    if (error_.failed()) {  // as a file's sink, which skips the writes after a failure
      journal_.steps.back() += " skipped";
      return error_;
    }
    if (journal_.bytes.size() + size > journal_.room)
      return error_ = OsError{ErrorKind::kNoSpace, "No space left on device"};
    journal_.bytes.append(data, size);
    pause_if_at(journal_, Step::kWritten);
    return {};
  }
  OsError close() override {
    journal_.steps.push_back("close");
    journal_.threads.push_back(std::this_thread::get_id());
    journal_.closed.open();
    pause_if_at(journal_, Step::kClosed);
    return error_;
  }

 private:
  Journal& journal_;
  OsError error_;
};

// The making of a file that keeps its journal.
WritePool::Create make_into(Journal& journal) {
  return [&journal]() -> Result<std::unique_ptr<ByteSink>> {
    journal.steps.push_back("create");
    journal.threads.push_back(std::this_thread::get_id());
    journal.made_on = std::this_thread::get_id();
    if (journal.refusal.failed()) return journal.refusal;
    pause_if_at(journal, Step::kCreated);
    return std::unique_ptr<ByteSink>(std::make_unique<JournalSink>(journal));
  };
}

// A writer over the file that `journal` keeps, made by `pool`, in blocks of `block` bytes (the
// pool's own).
std::unique_ptr<TextWriter> writer_into(WritePool& pool, Journal& journal, std::size_t block = 8) {
  Result<std::unique_ptr<ByteSink>> sink = pool.open(make_into(journal));
  EXPECT_TRUE(sink.ok()) << sink.error().message;
  return std::make_unique<TextWriter>(std::move(sink.value()), block);
}

class WritePoolTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WritePoolTest, WritesEachFileInOrderAndClosesItAfterItsLastBlock) {
  WritePool pool(GetParam(), 8);
  Journal a, b;
  std::unique_ptr<TextWriter> writer_a = writer_into(pool, a);
  std::unique_ptr<TextWriter> writer_b = writer_into(pool, b);
  writer_a->write("one\ntwo\n");  // 10 bytes: one block of 8 goes, 2 stay
  writer_b->write("x\n");         // stays in B's block, handed over whole at its close
  CloseOutcome closed_b = writer_b->close_later();
  writer_a->write("three\n");
  EXPECT_FALSE(writer_a->close().failed());
  EXPECT_FALSE(closed_b.get().failed());
  EXPECT_EQ(a.bytes, "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(b.bytes, "x\r\n");
  EXPECT_EQ(a.steps,
            (std::vector<std::string>{"create", "write 8", "write 8", "write 1", "close"}));
  EXPECT_EQ(b.steps, (std::vector<std::string>{"create", "write 3", "close"}));
}

TEST_P(WritePoolTest, AFailureShowsInItsOwnFilesOutcomeAndSkipsItsLaterBlocks) {
  WritePool pool(GetParam(), 4);
  Journal full, fine;
  full.room = 5;
  std::unique_ptr<TextWriter> writer_full = writer_into(pool, full, 4);
  std::unique_ptr<TextWriter> writer_fine = writer_into(pool, fine, 4);
  writer_full->write("abcdefghijklmnop");
  writer_fine->write("ok\n");
  CloseOutcome outcome = writer_full->close_later();
  EXPECT_FALSE(writer_fine->close().failed());
  EXPECT_EQ(outcome.get().kind, ErrorKind::kNoSpace);
  EXPECT_EQ(full.bytes, "abcd");  // the first block; the failed second and the rest are not there
  // The pool gives a failed file none of its later blocks; with no writers they reach the
  // file's own sink, which skips them.
  std::vector<std::string> steps{"create", "write 4", "write 4", "close"};
  if (!pool.threaded()) steps.insert(steps.begin() + 3, {"write 4 skipped", "write 4 skipped"});
  EXPECT_EQ(full.steps, steps);
  EXPECT_EQ(fine.bytes, "ok\r\n");
}

TEST_P(WritePoolTest, AFileThatCannotBeMadeTellsWhyAndTakesNoBytes) {
  WritePool pool(GetParam(), 8);
  Journal refused;
  refused.refusal = OsError{ErrorKind::kOther, "File name too long"};
  Result<std::unique_ptr<ByteSink>> sink = pool.open(make_into(refused));
  if (!pool.threaded()) {
    // Made at once: the failure is known at the open, as the pass has always known it.
    EXPECT_EQ(sink.error().message, "File name too long");
    return;
  }
  ASSERT_TRUE(sink.ok());
  TextWriter writer(std::move(sink.value()));
  writer.write("lost\n");
  EXPECT_EQ(writer.close().message, "File name too long");
  EXPECT_EQ(refused.steps, std::vector<std::string>{"create"});
}

INSTANTIATE_TEST_SUITE_P(Writers, WritePoolTest, ::testing::Values(0, 1, 3),
                         [](const auto& info) { return std::to_string(info.param) + "Writers"; });

TEST(WritePool, MakesAFileOnlyOnceItIsHandedOver) {
  WritePool pool(2, 64);
  Journal journal;
  std::unique_ptr<TextWriter> writer = writer_into(pool, journal, 64);
  writer->write("small\n");
  EXPECT_TRUE(journal.steps.empty());  // it fits in its block: nothing is handed over yet
  EXPECT_FALSE(writer->close().failed());
  EXPECT_EQ(journal.steps, (std::vector<std::string>{"create", "write 7", "close"}));
}

// Waits until `done` says true, without waiting on the pool; false when a minute passed first.
bool comes_true(const std::function<bool()>& done) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

// Puts both writers of `pool` to sleep, however late their threads started: holds each in a
// file that `journals` keep, then lets them go and waits, not on the pool, until both files
// are closed. A writer that closes a file while no thread waits on the pool keeps the pool's
// lock until it sleeps, so the next call into the pool finds both asleep. False when a
// writer never took its file.
bool put_both_writers_to_sleep(WritePool& pool, Journal (&journals)[2]) {
  CloseOutcome closed[2];
  for (int i = 0; i < 2; ++i) {
    journals[i].pause_at = Step::kCreated;
    closed[i] = writer_into(pool, journals[i])->close_later();
    journals[i].reached.wait();  // a writer is inside it
    if (journals[i].reached.timed_out()) return false;
  }
  for (Journal& journal : journals) journal.go_on.open();
  return comes_true([&] { return closed[0].ready() && closed[1].ready(); });
}

// The writers do the work while the pass goes on: the test's thread hands files over and
// never waits on the pool (which would do the jobs itself), only at the files' gates, and
// each file is made, written and closed on a writer. The writers asleep, the first file wakes
// one, which it then holds; the other is woken for every file after it, the streamed one
// block by block.
TEST(WritePool, TheWritersTakeTheJobsWhileThePassGoesOnWithoutWaiting) {
  const std::string kTexts[] = {"small\n", "a file of five blocks, streamed\n", "x\n"};
  Journal asleep[2], held, files[std::size(kTexts)];  // they outlive the pool, which drains
  WritePool pool(2, 8);
  ASSERT_TRUE(put_both_writers_to_sleep(pool, asleep));
  held.pause_at = Step::kCreated;
  CloseOutcome held_closed = writer_into(pool, held)->close_later();
  held.reached.wait();  // one writer is inside the held file
  ASSERT_FALSE(held.reached.timed_out());
  for (std::size_t i = 0; i < std::size(kTexts); ++i) {
    std::unique_ptr<TextWriter> writer = writer_into(pool, files[i]);
    writer->write(kTexts[i]);
    (void)writer->close_later();  // queues the close; waits for nothing
  }
  for (Journal& file : files) file.closed.wait();  // at the file's gate, not on the pool
  held.go_on.open();
  EXPECT_FALSE(held_closed.get().failed());
  for (std::size_t i = 0; i < std::size(kTexts); ++i) {
    EXPECT_FALSE(files[i].closed.timed_out()) << i;
    EXPECT_EQ(files[i].bytes.size(), kTexts[i].size() + 1) << i;
    std::thread::id other_writer = files[i].made_on;
    EXPECT_NE(other_writer, std::this_thread::get_id()) << i;
    EXPECT_NE(other_writer, held.made_on) << i;
    EXPECT_EQ(files[i].threads, std::vector<std::thread::id>(files[i].steps.size(), other_writer))
        << i;
  }
  EXPECT_NE(held.made_on, std::this_thread::get_id());
}

// A file that a waiting thread queued again goes to a writer. Both writers held in other
// files, the pass waits for a free block and so writes the first block of its streamed file
// itself, which it then queues again with the rest; the writers, let go meanwhile, have gone
// to sleep with nothing queued. The pass goes on without waiting on the pool again, and a
// writer must be woken to write the rest and close the file.
TEST(WritePool, AFileAWaitingThreadQueuedAgainGoesToAWriter) {
  Journal held[2], file;  // they outlive the pool, whose end drains it
  WritePool pool(2, 8);
  CloseOutcome held_closed[2];
  for (int i = 0; i < 2; ++i) {
    held[i].pause_at = Step::kCreated;
    held_closed[i] = writer_into(pool, held[i])->close_later();
    held[i].reached.wait();  // a writer is inside it
    EXPECT_FALSE(held[i].reached.timed_out()) << i;
  }
  file.pause_at = Step::kWritten;  // the pass, at its own first write of the file
  std::thread releaser([&] {
    file.reached.wait();
    for (Journal& h : held) h.go_on.open();
    // Not on the pool, which would count this thread among its waiters: each writer, once
    // its file is closed, holds the pool's lock until it sleeps.
    EXPECT_TRUE(comes_true([&] { return held_closed[0].ready() && held_closed[1].ready(); }));
    file.go_on.open();
  });
  std::unique_ptr<TextWriter> writer = writer_into(pool, file);
  for (std::size_t i = 0; !file.reached.is_open() && i < 4 * WritePool::kBlockCount; ++i)
    writer->write("123456\n");  // a block each; the pass waits once the pool has no more
  (void)writer->close_later();
  releaser.join();
  file.closed.wait();  // at the file's gate, not on the pool
  EXPECT_FALSE(file.closed.timed_out());
  const std::vector<std::string> steps = file.steps;  // as the writers left them
  const std::vector<std::thread::id> threads = file.threads;
  pool.drain();  // what is left, when no writer took it, this thread does now
  EXPECT_GE(steps.size(), 4u);
  EXPECT_EQ(steps.back(), "close");
  for (std::size_t i = 0; i < threads.size(); ++i) {
    if (i < 2) {  // its creation and first block
      EXPECT_EQ(threads[i], std::this_thread::get_id()) << steps[i];
    } else {
      EXPECT_NE(threads[i], std::this_thread::get_id()) << steps[i];
    }
  }
  EXPECT_EQ(file.bytes.size(), (file.steps.size() - 2) * 8);
}

// A thread that waits on the pool does the queued work itself: with the one writer held
// inside a file, the pass still writes a file of more blocks than the pool has, and closes
// it, on its own thread.
TEST(WritePool, AThreadWaitingOnThePoolDoesTheQueuedWorkItself) {
  WritePool pool(1, 8);
  Journal held, file;
  held.pause_at = Step::kCreated;
  CloseOutcome held_closed = writer_into(pool, held)->close_later();
  held.reached.wait();  // the writer is inside the held file
  std::unique_ptr<TextWriter> writer = writer_into(pool, file);
  for (std::size_t i = 0; i < 2 * WritePool::kBlockCount; ++i) writer->write("1234567\n");
  EXPECT_FALSE(writer->close().failed());
  EXPECT_EQ(file.made_on, std::this_thread::get_id());
  EXPECT_EQ(file.bytes.size(), 2 * WritePool::kBlockCount * 9);
  EXPECT_FALSE(held_closed.ready());
  held.go_on.open();
  EXPECT_FALSE(held_closed.get().failed());
  EXPECT_FALSE(held.reached.timed_out() || held.go_on.timed_out());
}

// A queued file that the waiting thread takes on itself, with the one writer held elsewhere:
// made and written, refused at its creation, failed at its write, or reached after the run's
// stop, which leaves it unmade. Its outcome tells each, as a writer's would.
struct QueuedCase {
  const char* name;
  bool refused;      // its creation fails
  std::size_t room;  // a write past this many bytes fails
  bool stopped;      // the run stops before the file's job is taken
  std::vector<std::string> steps;
  const char* error;  // its outcome; "" for none
};

const QueuedCase kQueued[] = {
    {"written", false, kNoLimit, false, {"create", "write 7", "close"}, ""},
    {"refused", true, kNoLimit, false, {"create"}, "File name too long"},
    {"write failed", false, 3, false, {"create", "write 7", "close"}, "No space left on device"},
    {"stopped", false, kNoLimit, true, {}, ""},
};

TEST(WritePool, AWaitingThreadFinishesOrRefusesAQueuedFileAsAWriterWould) {
  for (const QueuedCase& c : kQueued) {
    std::atomic<bool> stop{false};
    WritePool pool(1, 8, [&stop] { return stop.load(); });
    Journal held, file;
    held.pause_at = Step::kCreated;
    if (c.refused) file.refusal = OsError{ErrorKind::kOther, "File name too long"};
    file.room = c.room;
    CloseOutcome held_closed = writer_into(pool, held)->close_later();
    held.reached.wait();  // the writer is inside the held file
    std::unique_ptr<TextWriter> writer = writer_into(pool, file);
    writer->write("small\n");
    stop = c.stopped;
    EXPECT_EQ(writer->close().message, c.error) << c.name;  // the close does the job itself
    EXPECT_EQ(file.steps, c.steps) << c.name;
    if (!c.steps.empty()) {
      EXPECT_EQ(file.made_on, std::this_thread::get_id()) << c.name;
    }
    EXPECT_FALSE(held_closed.ready()) << c.name;
    held.go_on.open();
    pool.drain();
    EXPECT_FALSE(held.reached.timed_out() || held.go_on.timed_out()) << c.name;
  }
}

// Notes the address of every block written, as the writers hand them to the files.
class BlockNotingSink : public ByteSink {
 public:
  BlockNotingSink(std::mutex& mutex, std::set<const char*>& blocks)
      : mutex_(mutex), blocks_(blocks) {}
  OsError write(const char* data, std::size_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.insert(data);
    return {};
  }
  OsError close() override { return {}; }

 private:
  std::mutex& mutex_;
  std::set<const char*>& blocks_;
};

// Through a TextWriter, which fills the pool's blocks, or as bytes written unchanged from
// where they lie, which the sink copies into blocks of their own and must give the one left
// over back to the pool: a pool that lost blocks so would soon have none to give.
TEST(WritePool, KeepsNoMoreThanItsBlocksInFlightHoweverManyFilesGoThrough) {
  static const char kLine[] = "0123456789abcdef0123456789abcdef0123456789\n";
  std::mutex mutex;
  std::set<const char*> blocks;
  for (std::size_t writers : {1, 3}) {
    WritePool pool(writers, 16);
    for (int i = 0; i < 1000; ++i) {
      TextWriter writer(pool.adopt(std::make_unique<BlockNotingSink>(mutex, blocks)));
      for (int line = 0; line < 10; ++line) writer.write(kLine);  // streamed: many blocks
    }
    for (int i = 0; i < 1000; ++i) {
      TextWriter writer(pool.adopt(std::make_unique<BlockNotingSink>(mutex, blocks)));
      writer.write_raw(std::string_view(kLine, sizeof kLine - 1));
      EXPECT_FALSE(writer.close().failed());
    }
    pool.drain();
  }
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_LE(blocks.size(), 2 * WritePool::kBlockCount);
}

// A sink that takes every byte and gives `at_close` at its close: a file system that tells a
// write it could not make only then (a quota over NFS, say). Each close is counted in `closes`.
class ClosingSink : public ByteSink {
 public:
  explicit ClosingSink(OsError at_close = {}, std::shared_ptr<std::atomic<int>> closes = nullptr)
      : at_close_(std::move(at_close)), closes_(std::move(closes)) {}
  OsError write(const char*, std::size_t) override { return {}; }
  OsError close() override {
    if (closes_) ++*closes_;
    return at_close_;
  }

 private:
  OsError at_close_;
  std::shared_ptr<std::atomic<int>> closes_;
};

// Runs `work` on a thread of its own; true when it ended within a minute. A pool that would
// wait for ever so fails the test instead of stopping the suite (its thread is left waiting).
bool ends_within_a_minute(std::function<void()> work) {
  auto ended = std::make_shared<Gate>();
  std::thread thread([ended, work = std::move(work)] {
    work();
    ended->open();
  });
  ended->wait();
  if (ended->timed_out()) {
    thread.detach();
    return false;
  }
  thread.join();
  return true;
}

TEST(WritePool, AFileWhoseCloseFailsTellsItInItsOutcome) {
  for (std::size_t writers : {0, 1}) {
    WritePool pool(writers, 8);
    TextWriter writer(pool.adopt(
        std::make_unique<ClosingSink>(OsError{ErrorKind::kNoSpace, "Disk quota exceeded"})));
    writer.write("every byte written\n");
    EXPECT_EQ(writer.close().message, "Disk quota exceeded") << writers;
  }
}

// A file closed with nothing in its block gives that block back: any number of them go
// through the pool's blocks. A block kept would leave the files after it waiting for ever.
TEST(WritePool, AFileClosedWithAnEmptyBlockGivesItBack) {
  EXPECT_TRUE(ends_within_a_minute([] {
    WritePool pool(1, 16);
    for (std::size_t i = 0; i < 2 * WritePool::kBlockCount; ++i) {
      TextWriter writer(pool.adopt(std::make_unique<ClosingSink>()));  // an empty file
      EXPECT_FALSE(writer.close().failed());
    }
  })) << "the files waited for a block that no file gave back";
}

// A sink dropped before its close (a pass that stopped) is closed all the same, and the drain
// ends.
TEST(WritePool, ASinkDroppedBeforeItsCloseIsClosedByThePool) {
  auto closes = std::make_shared<std::atomic<int>>(0);
  EXPECT_TRUE(ends_within_a_minute([closes] {
    WritePool pool(1, 8);
    (void)pool.adopt(std::make_unique<ClosingSink>(OsError{}, closes));
    pool.drain();
  })) << "the drain waited for a file never closed";
  EXPECT_EQ(closes->load(), 1);
}

// However fast the writers, every block is used in turn: the memory a short run holds is
// the memory a long one holds.
TEST(WritePool, HandsOutEveryBlockInTurnAtAnyPace) {
  std::mutex mutex;
  std::set<const char*> blocks;
  WritePool pool(1, 16);
  for (std::size_t i = 0; i < 2 * WritePool::kBlockCount; ++i) {
    TextWriter writer(pool.adopt(std::make_unique<BlockNotingSink>(mutex, blocks)));
    writer.write("one block\n");
    EXPECT_FALSE(writer.close().failed());  // its block is free again before the next file
  }
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(blocks.size(), WritePool::kBlockCount);
}

// A stop (the run's interruption) at each step of a file: before its making the file is
// never made; once it is made, it is written and closed before the drain returns, so that
// the run can remove it.
struct StopCase {
  const char* name;
  Step step;  // kNone: while the file waits in the queue behind another
};

const StopCase kStops[] = {
    {"queued", Step::kNone},
    {"created", Step::kCreated},
    {"written", Step::kWritten},
    {"closed", Step::kClosed},
};

TEST(WritePool, AStopAtEachStepOfAFileLeavesItUnmadeOrFinished) {
  for (const StopCase& c : kStops) {
    std::atomic<bool> stop{false};
    WritePool pool(1, 8, [&stop] { return stop.load(); });
    Journal ahead, file;
    ahead.pause_at = c.step == Step::kNone ? Step::kCreated : Step::kNone;
    file.pause_at = c.step;
    Journal& held = c.step == Step::kNone ? ahead : file;
    std::unique_ptr<TextWriter> writer_ahead = writer_into(pool, ahead);
    CloseOutcome ahead_closed = writer_ahead->close_later();
    std::unique_ptr<TextWriter> writer = writer_into(pool, file);
    writer->write("abc\n");
    CloseOutcome closed = writer->close_later();
    held.reached.wait();  // the one writer is at the step, the file behind it queued
    stop = true;
    held.go_on.open();
    pool.drain();
    EXPECT_TRUE(ahead_closed.ready() && closed.ready()) << c.name;
    EXPECT_FALSE(closed.get().failed()) << c.name;
    if (c.step == Step::kNone) {
      EXPECT_TRUE(file.steps.empty()) << c.name;
    } else {
      EXPECT_EQ(file.steps, (std::vector<std::string>{"create", "write 5", "close"})) << c.name;
    }
    EXPECT_FALSE(held.reached.timed_out() || held.go_on.timed_out()) << c.name;
  }
}

}  // namespace
}  // namespace peltrak
