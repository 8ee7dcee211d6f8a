// Text-mode reading and writing: CR LF, lone CR, Ctrl-Z, line pieces, NUL bytes.
#include "platform/text_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_streams.h"

namespace peltrak {
namespace {

// Reads every line of `bytes` with the given limits; cut pieces are marked with '|'.
std::vector<std::string> read_lines(const std::string& bytes, std::size_t max_line = kMaxLine,
                                    std::size_t block = 256 * 1024, std::size_t chunk = -1) {
  MemorySource source(bytes, chunk);
  // With the defaults, chunk is -1 turned into the largest size_t, so the source is given no
  // practical limit on what one read hands over.
  LineReader reader(source, max_line, block);
  std::vector<std::string> lines;
  // A LineView only points at bytes, so each piece is copied into a string before the next call
  // can reuse them.
  LineView line;
  while (reader.next(&line)) lines.push_back(std::string(line.text()) + (line.cut ? "|" : ""));
  return lines;
}

// The expected lines carry the '|' that read_lines adds to a cut piece. The input is a std::string
// so that a case can hold a NUL by giving its length.
struct ReadCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

// Text-mode translation, read with a 7-byte line limit so pieces show with short strings.
const ReadCase kReadCases[] = {
    {"CR LF becomes LF", "ab\r\ncd\r\n", {"ab\n", "cd\n"}},
    {"a lone CR is data", "a\rb\r\n\r", {"a\rb\n", "\r"}},
    {"CR CR LF keeps one CR", "a\r\r\n", {"a\r\n"}},
    {"Ctrl-Z ends the text",
     "ab\r\ncd\x1A"
     "ef\r\n",
     {"ab\n", "cd"}},
    {"Ctrl-Z first",
     "\x1A"
     "abc\r\n",
     {}},
    {"CR before Ctrl-Z is data", "ab\r\x1A", {"ab\r"}},
    {"no final line end", "ab\r\ncd", {"ab\n", "cd"}},
    {"empty", "", {}},
    {"NUL is data", std::string("a\0b\r\n", 5), {std::string("a\0b\n", 4)}},
    {"six bytes and LF fit", "abcdef\r\n", {"abcdef\n"}},
    {"seven bytes: LF comes alone", "abcdefg\r\n", {"abcdefg|", "\n"}},
    {"a long line in pieces", "abcdefghijklmnop\n", {"abcdefg|", "hijklmn|", "op\n"}},
    {"CR LF straddling a piece", "abcdef\r\nx", {"abcdef\n", "x"}},
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of ReadCase; without
// it a failing parameter is shown as raw object bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.what;
}

class LineReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LineReaderTest, ReadsAsTextMode) {
  const ReadCase& c = GetParam();
  // The limit of 7 counts the LF but not the CR dropped before it: "abcdef" and its LF fit in one
  // piece, while "abcdefg" fills the piece and leaves the LF to come alone.
  EXPECT_EQ(read_lines(c.bytes, 7), c.lines) << c.what;
  // Block boundaries anywhere, even between CR and LF, change nothing.
  for (std::size_t chunk = 1; chunk <= 4; ++chunk)
    EXPECT_EQ(read_lines(c.bytes, 7, 14, chunk), c.lines) << c.what << ", chunk " << chunk;
}

INSTANTIATE_TEST_SUITE_P(Cases, LineReaderTest, ::testing::ValuesIn(kReadCases));

// The 600 bytes split into 511 and 89, the LF going with the rest; 510 bytes and their LF make
// exactly 511 and stay whole.
TEST(LineReader, CutsAt511Bytes) {
  std::string line600(600, 'x');
  std::vector<std::string> lines = read_lines(line600 + "\r\n" + std::string(510, 'y') + "\r\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(511, 'x') + "|");
  EXPECT_EQ(lines[1], std::string(89, 'x') + "\n");
  EXPECT_EQ(lines[2], std::string(510, 'y') + "\n");
}

TEST(LineReader, ReportsAReadError) {
  // The source fails after 5 bytes, "ab\r\nc", so the "c" already read still comes out as a last
  // line. After that next returns false as at a normal end, and only read_failed tells the two
  // apart.
  MemorySource source("ab\r\ncd\r\nef\r\n", -1, 5);
  LineReader reader(source, 7, 14);
  LineView line;
  std::vector<std::string> lines;
  while (reader.next(&line)) lines.emplace_back(line.text());
  EXPECT_EQ(lines, (std::vector<std::string>{"ab\n", "c"}));
  EXPECT_TRUE(reader.read_failed());
}

TEST(TextWriter, WritesLfAsCrLfAndRawBytesUnchanged) {
  std::string out;
  TextWriter writer(std::make_unique<StringSink>(&out), 4);
  writer.write("ab\ncd\r\n");
  // The length is given because the string would otherwise end at its NUL.
  writer.write(std::string("\0\n", 2));
  writer.write_raw(0x1A);
  EXPECT_TRUE(writer.close());
  // The CR already in the text is kept and the LF still gains its own, giving CR CR LF, which the
  // reader turns back into CR LF.
  EXPECT_EQ(out, std::string("ab\r\ncd\r\r\n\0\r\n\x1A", 13));
}

TEST(TextWriter, RemembersAFailedWrite) {
  std::string out;
  // The sink takes 5 bytes, but the text becomes 8 with its CR LF; the failure must last until
  // close reports it.
  TextWriter writer(std::make_unique<StringSink>(&out, 5), 4);
  writer.write("abcdef\n");
  EXPECT_FALSE(writer.close());
  EXPECT_EQ(writer.error().kind, ErrorKind::kNoSpace);
}

}  // namespace
}  // namespace peltrak
