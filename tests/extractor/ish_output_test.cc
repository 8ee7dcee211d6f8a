// The open ish file when a thread writes the files behind the pass: a file is never
// emptied again while its earlier bytes are still on their way.
#include "extractor/ish_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/write_behind.h"
#include "tests/support/memory_streams.h"

namespace peltrak {
namespace {

// Files in memory whose writes take a while; notes every open of a name that still has a
// sink not yet closed.
class SlowStore : public IshFileStore {
 public:
  bool exists(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return files.count(name) != 0;
  }
  bool is_protected(const std::string&) override { return false; }
  std::unique_ptr<ByteSink> open(const std::string& name, bool append, OsError*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (unclosed_[name] != 0) opened_while_unclosed.push_back(name);
    ++unclosed_[name];
    if (!append) files[name].clear();
    return std::make_unique<SlowSink>(*this, name);
  }

  std::map<std::string, std::string> files;
  std::vector<std::string> opened_while_unclosed;

 private:
  class SlowSink : public ByteSink {
   public:
    SlowSink(SlowStore& store, std::string name) : store_(store), name_(std::move(name)) {}
    bool write(const char* data, std::size_t size) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::lock_guard<std::mutex> lock(store_.mutex_);
      store_.files[name_].append(data, size);
      return true;
    }
    bool close() override {
      std::lock_guard<std::mutex> lock(store_.mutex_);
      --store_.unclosed_[name_];
      return true;
    }
    const OsError& error() const override { return error_; }

   private:
    SlowStore& store_;
    std::string name_;
    OsError error_;
  };

  std::mutex mutex_;
  std::map<std::string, int> unclosed_;
};

// Writes every line of `text` to the open file (through a reader, as the pass does).
void write_lines(IshOutput& ish, const std::string& text) {
  MemorySource source(text);
  LineReader reader(source);
  LineView line;
  while (reader.next(&line)) ish.write(line);
}

TEST(IshOutput, ANameOpenedAgainWaitsUntilItsEarlierBytesAreWritten) {
  SlowStore store;
  std::string shown;
  StringConsoleSink sink(&shown);
  Console console(sink);
  WriteBehind behind(16);
  ASSERT_TRUE(behind.threaded());
  IshOutput ish(store, console, &behind);
  ish.open("SAME.ish", false);
  write_lines(ish, "first posting, line one\r\nfirst posting, line two\r\n");
  ish.close();
  ish.open("OTHER.ish", false);  // a new name need not wait
  ish.close();
  ish.open("SAME.ish", false);
  write_lines(ish, "second\r\n");
  ish.close();
  EXPECT_TRUE(ish.all_written());
  EXPECT_EQ(store.opened_while_unclosed, std::vector<std::string>{});
  EXPECT_EQ(store.files["SAME.ish"], "second\r\n");
}

}  // namespace
}  // namespace peltrak
