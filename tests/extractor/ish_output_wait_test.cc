// What an open waits for behind the write pool's writers: a name that exists waits for the
// closes of that name still under way, whatever its case, and for nothing else; a new
// file is marked unfinished before it exists.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "extractor/ish_output.h"
#include "names/names.h"
#include "tests/support/memory_streams.h"
#include "write_pool/write_pool.h"

namespace peltrak {
namespace {

// Files in memory; the writes and the close of HELD.ish wait until the gate opens. A wait
// that lasts a minute gives up and is noted, so that a pass that waited for the gate
// itself fails instead of hanging.
class GatedStore : public IshFileStore {
 public:
  GatedStore(std::string existing, WritePool& pool) : pool_(pool) { files_[existing]; }

  bool exists(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [file, bytes] : files_)
      if (equal_folded(file, name)) return true;
    return false;
  }
  bool is_protected(const std::string&, bool) override { return false; }
  Result<std::unique_ptr<ByteSink>> open(const std::string& name, OpenMode mode, bool) override {
    std::lock_guard<std::mutex> lock(mutex_);
    gate_shut_at_open[name] = !gate_open_;
    held_closed_at_open[name] = held_closed_;
    if (mode != OpenMode::kAppend) files_[name].clear();
    return pool_.adopt(std::make_unique<Sink>(*this, name));
  }

  /// Lets the writes of HELD.ish through.
  void open_gate() {
    std::lock_guard<std::mutex> lock(mutex_);
    gate_open_ = true;
    gate_changed_.notify_all();
  }
  bool gave_up() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gave_up_;
  }

  std::map<std::string, bool> gate_shut_at_open;    // by name opened
  std::map<std::string, bool> held_closed_at_open;  // by name opened

 private:
  class Sink : public ByteSink {
   public:
    Sink(GatedStore& store, std::string name) : store_(store), name_(std::move(name)) {}
    OsError write(const char* data, std::size_t size) override {
      std::unique_lock<std::mutex> lock = store_.pass_gate(name_);
      store_.files_[name_].append(data, size);
      return {};
    }
    OsError close() override {
      std::unique_lock<std::mutex> lock = store_.pass_gate(name_);
      if (name_ == "HELD.ish") store_.held_closed_ = true;
      return {};
    }

   private:
    GatedStore& store_;
    std::string name_;
  };

  // Takes the lock, once the gate is open when `name` is the held file.
  std::unique_lock<std::mutex> pass_gate(const std::string& name) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (name == "HELD.ish" &&
        !gate_changed_.wait_for(lock, std::chrono::minutes(1), [this] { return gate_open_; }))
      gave_up_ = gate_open_ = true;
    return lock;
  }

  WritePool& pool_;
  mutable std::mutex mutex_;
  std::condition_variable gate_changed_;
  std::map<std::string, std::string> files_;
  bool gate_open_ = false;
  bool gave_up_ = false;
  bool held_closed_ = false;
};

class OpenBehindAHeldFile : public ::testing::Test {
 protected:
  // Opens HELD.ish, writes a line and closes it: its bytes wait at the gate.
  void hold_a_file() {
    static const char kLine[] = "held\n";
    ASSERT_TRUE(ish_.open("HELD.ish", OpenMode::kTruncate, store_.exists("HELD.ish")));
    ish_.add_to_run(LineView{kLine, 5, false});
    ish_.close(PostingEnd::kComplete);
  }

  std::string shown_;
  StringConsoleSink console_sink_{&shown_};
  Console console_{console_sink_};
  WritePool pool_{2, 16};
  GatedStore store_{"OLD.ish", pool_};
  IshOutput ish_{store_, console_};
};

TEST_F(OpenBehindAHeldFile, AnotherNameThatExistsDoesNotWaitForIt) {
  ASSERT_TRUE(pool_.threaded());
  hold_a_file();
  ASSERT_TRUE(ish_.open("OLD.ish", OpenMode::kTruncate, store_.exists("OLD.ish")));
  store_.open_gate();
  ish_.close(PostingEnd::kComplete);
  EXPECT_TRUE(ish_.all_written());
  EXPECT_TRUE(store_.gate_shut_at_open["OLD.ish"]);
  EXPECT_FALSE(store_.gave_up());
}

TEST_F(OpenBehindAHeldFile, ItsOwnNameInAnyCaseWaitsUntilItIsClosed) {
  ASSERT_TRUE(pool_.threaded());
  hold_a_file();
  store_.open_gate();
  ASSERT_TRUE(ish_.open("held.ish", OpenMode::kTruncate, store_.exists("held.ish")));
  ish_.close(PostingEnd::kComplete);
  EXPECT_TRUE(ish_.all_written());
  EXPECT_TRUE(store_.held_closed_at_open["held.ish"]);
}

}  // namespace
}  // namespace peltrak

namespace peltrak {
namespace {

// Notes the store's calls in order; the name FAILS.ish cannot be created.
class OrderStore : public IshFileStore {
 public:
  bool exists(const std::string&) override { return false; }
  bool is_protected(const std::string&, bool) override { return false; }
  Result<std::unique_ptr<ByteSink>> open(const std::string& name, OpenMode, bool) override {
    calls.push_back("open " + name);
    if (name == "FAILS.ish") return OsError{ErrorKind::kOther, "refused"};
    return std::unique_ptr<ByteSink>(std::make_unique<StringSink>(&bytes_));
  }
  OsError mark_unfinished(const std::string& name) override {
    calls.push_back("mark " + name);
    return {};
  }
  void mark_finished(const std::string& name) override { calls.push_back("unmark " + name); }

  std::vector<std::string> calls;

 private:
  std::string bytes_;
};

// A file made stays marked after its close: the run removes it unless it commits.
TEST(IshOutputMarks, ANewFileIsMarkedBeforeItIsCreatedAndUnmarkedOnlyWhenItCannotBe) {
  OrderStore store;
  std::string shown;
  StringConsoleSink sink(&shown);
  Console console(sink);
  IshOutput ish(store, console);
  ASSERT_TRUE(ish.open("NEW.ish", OpenMode::kTruncate, store.exists("NEW.ish")));
  ish.close(PostingEnd::kComplete);
  EXPECT_FALSE(ish.open("FAILS.ish", OpenMode::kTruncate, store.exists("FAILS.ish")));
  EXPECT_EQ(store.calls, (std::vector<std::string>{"mark NEW.ish", "open NEW.ish", "mark FAILS.ish",
                                                   "open FAILS.ish", "unmark FAILS.ish"}));
}

}  // namespace
}  // namespace peltrak
