// The open ish file when the writers of the write pool write the files behind the pass: a
// file is never emptied again while its earlier bytes are still on their way.
#include "extractor/ish_output.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/gate.h"
#include "tests/support/memory_streams.h"
#include "write_pool/write_pool.h"

namespace peltrak {
namespace {

using testing::Gate;
using testing::GatedSink;

// Files in memory whose first file of one name takes its bytes only at a gate. The gate
// opens when the pass asks whether that name exists, as it must before it empties a file
// that may still be under way (the test asks, as the pass does, and hands the answer to
// the open), or when it opens the name again; an open while that first file is not yet
// closed is noted as a fault.
class HeldStore : public IshFileStore {
 public:
  HeldStore(std::string held, WritePool& pool) : held_(std::move(held)), pool_(pool) {}
  bool exists(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (name == held_ && gate_) gate_->open();
    return files_.count(name) != 0;
  }
  bool is_protected(const std::string&, bool) override { return false; }
  Result<std::unique_ptr<ByteSink>> open(const std::string& name, OpenMode mode, bool) override {
    std::lock_guard<std::mutex> lock(mutex_);
    held_at_open[name] = gate_ && !gate_->is_open();
    if (mode != OpenMode::kAppend) files_[name].clear();
    std::unique_ptr<ByteSink> sink = std::make_unique<LockedStringSink>(mutex_, &files_[name]);
    if (name != held_) return pool_.adopt(std::move(sink));
    if (gate_) {
      if (!gate_->closed()) reopened_while_held = true;
      gate_->open();
      return pool_.adopt(std::move(sink));
    }
    gate_ = std::make_shared<Gate>();
    return pool_.adopt(std::make_unique<GatedSink>(std::move(sink), gate_));
  }

  /// The bytes of `name` (once the write pool is done with it).
  std::string file(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_[name];
  }
  bool gate_timed_out() const { return gate_ && gate_->timed_out(); }

  std::map<std::string, bool> held_at_open;  // by name: the held file was still shut then
  bool reopened_while_held = false;

 private:
  std::string held_;
  WritePool& pool_;
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::shared_ptr<Gate> gate_;
};

// Writes every line of `text` to the open file (through a reader, as the pass does).
void write_lines(IshOutput& ish, const std::string& text) {
  MemorySource source(text);
  LineReader reader(source);
  LineView line;
  while (reader.next(&line)) {
    ish.add_to_run(line);
    ish.end_run();  // before the next read moves the line's bytes
  }
}

TEST(IshOutput, ANameOpenedAgainWaitsUntilItsEarlierBytesAreWritten) {
  WritePool pool(2, 64);  // the first posting in one block: it is held as a whole
  ASSERT_TRUE(pool.threaded());
  HeldStore store("SAME.ish", pool);
  std::string shown;
  StringConsoleSink sink(&shown);
  Console console(sink);
  IshOutput ish(store, console);
  ish.open("SAME.ish", OpenMode::kTruncate, store.exists("SAME.ish"));
  write_lines(ish, "first posting, line one\r\nfirst posting, line two\r\n");
  ish.close(PostingEnd::kComplete);
  // A new name does not wait for SAME.ish.
  ish.open("OTHER.ish", OpenMode::kTruncate, store.exists("OTHER.ish"));
  ish.close(PostingEnd::kComplete);
  ish.open("SAME.ish", OpenMode::kTruncate, store.exists("SAME.ish"));
  write_lines(ish, "second\r\n");
  ish.close(PostingEnd::kComplete);
  EXPECT_TRUE(ish.all_written());
  EXPECT_TRUE(store.held_at_open["OTHER.ish"]);
  EXPECT_FALSE(store.reopened_while_held);
  EXPECT_FALSE(store.gate_timed_out());
  EXPECT_EQ(store.file("SAME.ish"), "second\r\n");
}

}  // namespace
}  // namespace peltrak
