// The writing thread that starts once it pays: a short output is written on the caller's
// thread alone, a long one goes on on the thread, and the bytes come out the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/memory_streams.h"
#include "text/text_stream.h"
#include "text/write_behind.h"

namespace peltrak {
namespace {

constexpr std::size_t kTestBlock = 64 * 1024;

// Writes lines of `line` through `writer` until `total` bytes are written (CR LF counted).
void write_until(TextWriter& writer, std::uint64_t total, std::uint64_t* written) {
  const std::string line = std::string(1022, 'x') + "\n";  // 1,024 bytes once written
  while (*written < total) {
    writer.write(line);
    *written += line.size() + 1;
  }
}

TEST(WriteBehindStart, WritesInlineUntilTheOutputIsLongEnoughThenOnTheThread) {
  WriteBehind behind(kTestBlock, WriteBehind::Start::kOnceItPays);
  std::string out;
  TextWriter writer(std::make_unique<StringSink>(&out), behind);
  std::uint64_t written = 0;
  // The writer keeps up to a block of its own, so the bytes queued lag behind by that much.
  write_until(writer, kWritingThreadPaysFrom - kTestBlock, &written);
  EXPECT_FALSE(behind.threaded());
  EXPECT_GE(out.size(), written - kTestBlock);  // the full blocks are written already
  write_until(writer, kWritingThreadPaysFrom + 2 * kTestBlock, &written);
  EXPECT_TRUE(behind.threaded());
  EXPECT_FALSE(writer.close().failed());
  ASSERT_EQ(out.size(), written);
  EXPECT_EQ(out.find_first_not_of("x\r\n"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 1024), std::string(1022, 'x') + "\r\n");
}

TEST(WriteBehindStart, AShortOutputNeverStartsTheThread) {
  WriteBehind behind(kTestBlock, WriteBehind::Start::kOnceItPays);
  std::string out;
  {
    TextWriter writer(std::make_unique<StringSink>(&out), behind);
    std::uint64_t written = 0;
    write_until(writer, 4 * kTestBlock, &written);
    EXPECT_FALSE(writer.close().failed());
  }
  EXPECT_FALSE(behind.threaded());
  EXPECT_EQ(out.size(), 4 * kTestBlock);
}

}  // namespace
}  // namespace peltrak
