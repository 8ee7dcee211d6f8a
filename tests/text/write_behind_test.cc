// Writing behind: every file gets its bytes in order and is closed after its last
// block, a failure shows in that file's close and nowhere else, and the results are
// the same with the thread as without it.
#include "text/write_behind.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/memory_streams.h"
#include "text/text_stream.h"

namespace peltrak {
namespace {

// A sink that notes each operation, in the order it is done, in a log it shares.
class LoggingSink : public ByteSink {
 public:
  LoggingSink(std::string name, std::vector<std::string>* log, std::string* out)
      : name_(std::move(name)), log_(log), inner_(out) {}
  OsError write(const char* data, std::size_t size) override {
    log_->push_back(name_ + " write " + std::to_string(size));
    return inner_.write(data, size);
  }
  OsError close() override {
    log_->push_back(name_ + " close");
    return inner_.close();
  }
  const OsError& error() const override { return inner_.error(); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
  StringSink inner_;
};

class WriteBehindTest : public ::testing::TestWithParam<bool> {};

TEST_P(WriteBehindTest, WritesEachFileInOrderAndClosesItAfterItsLastBlock) {
  WriteBehind behind(8, GetParam());
  std::vector<std::string> log;
  std::string a, b;
  TextWriter writer_a(std::make_unique<LoggingSink>("A", &log, &a), behind);
  TextWriter writer_b(std::make_unique<LoggingSink>("B", &log, &b), behind);
  writer_a.write("one\ntwo\n");  // 10 bytes: one block of 8 goes, 2 stay
  writer_b.write("x\n");         // stays in B's block
  CloseOutcome closed_b = writer_b.close_later();
  writer_a.write("three\n");
  EXPECT_FALSE(writer_a.close().failed());
  EXPECT_FALSE(closed_b.get().failed());
  EXPECT_EQ(a, "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(b, "x\r\n");
  EXPECT_EQ(log, (std::vector<std::string>{"A write 8", "B write 3", "B close", "A write 8",
                                           "A write 1", "A close"}));
}

TEST_P(WriteBehindTest, AFailedWriteShowsInThatFilesCloseAndSkipsItsLaterBlocks) {
  WriteBehind behind(4, GetParam());
  std::vector<std::string> log;
  std::string full, fine;
  auto filling = std::make_unique<StringSink>(&full, 5);
  TextWriter writer_full(std::move(filling), behind);
  TextWriter writer_fine(std::make_unique<LoggingSink>("F", &log, &fine), behind);
  writer_full.write("abcdefghijklmnop");
  writer_fine.write("ok\n");
  CloseOutcome outcome = writer_full.close_later();
  EXPECT_FALSE(writer_fine.close().failed());
  EXPECT_EQ(outcome.get().kind, ErrorKind::kNoSpace);
  EXPECT_EQ(full, "abcd");  // the first block; the failed second and the rest are not there
  EXPECT_EQ(fine, "ok\r\n");
}

TEST_P(WriteBehindTest, BlocksAreReusedSoMemoryStaysFlat) {
  WriteBehind behind(16, GetParam());
  std::string out;
  TextWriter writer(std::make_unique<StringSink>(&out), behind);
  std::set<const char*> blocks;
  for (int i = 0; i < 1000; ++i) {
    WriteBehind::Block block = behind.acquire();
    blocks.insert(block.get());
    behind.release(std::move(block));
    writer.write("0123456789abcde\n");
  }
  EXPECT_FALSE(writer.close().failed());
  EXPECT_EQ(out.size(), 17000u);
  EXPECT_LE(blocks.size(), WriteBehind::kBlocks);
}

INSTANTIATE_TEST_SUITE_P(ThreadOrNot, WriteBehindTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Threaded" : "Inline"; });

}  // namespace
}  // namespace peltrak
