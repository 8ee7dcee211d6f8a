// Text-mode reading and writing: CR LF, lone CR, Ctrl-Z, line pieces, NUL bytes.
#include "text/text_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/memory_streams.h"
#include "tests/support/sized_line_reader.h"

namespace peltrak {
namespace {

// Reads every line of `bytes` with the given limits; cut pieces are marked with '|'.
std::vector<std::string> read_lines(const std::string& bytes, std::size_t max_line = kMaxLine,
                                    std::size_t block = 256 * 1024, std::size_t chunk = -1) {
  MemorySource source(bytes, chunk);
  SizedLineReader reader(source, max_line, block);
  std::vector<std::string> lines;
  LineView line;
  while (reader.next(&line)) lines.push_back(std::string(line.text()) + (line.cut ? "|" : ""));
  return lines;
}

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
    // A Ctrl-Z that text follows is a line of its own, cut like the piece before it.
    {"text after a Ctrl-Z is read on",
     "ab\r\ncd\x1A"
     "ef\r\n",
     {"ab\n", "cd|", "\x1A|", "ef\n"}},
    {"Ctrl-Z first",
     "\x1A"
     "abc\r\n",
     {"\x1A|", "abc\n"}},
    {"Ctrl-Z after a whole piece", "abcdefg\x1Ax", {"abcdefg|", "\x1A|", "x"}},
    {"padding, then text",
     "ab\x1A\r\n\x1A\x1A\r\n"
     "c",
     {"ab|", "\x1A|", "\n", "\x1A|", "\x1A|", "\n", "c"}},
    {"CR, Ctrl-Z, LF is no line end",
     "ab\r\x1A\n"
     "c",
     {"ab\r|", "\x1A|", "\n", "c"}},
    // A Ctrl-Z that only Ctrl-Z, CR and LF follow ends the text.
    {"Ctrl-Z ends the text", "ab\r\ncd\x1A", {"ab\n", "cd"}},
    {"nothing but padding", "\x1A\r\n\x1A", {}},
    {"padding after the Ctrl-Z", "ab\r\n\x1A\r\n\x1A\x1A\n\r\r", {"ab\n"}},
    {"CR before Ctrl-Z is data", "ab\r\x1A", {"ab\r"}},
    {"a whole piece before the last Ctrl-Z", "abcdefg\x1A\x1A", {"abcdefg|"}},
    {"no final line end", "ab\r\ncd", {"ab\n", "cd"}},
    {"empty", "", {}},
    {"NUL is data", std::string("a\0b\r\n", 5), {std::string("a\0b\n", 4)}},
    {"six bytes and LF fit", "abcdef\r\n", {"abcdef\n"}},
    {"seven bytes: LF comes alone", "abcdefg\r\n", {"abcdefg|", "\n"}},
    {"a long line in pieces", "abcdefghijklmnop\n", {"abcdefg|", "hijklmn|", "op\n"}},
    {"CR LF straddling a piece", "abcdef\r\nx", {"abcdef\n", "x"}},
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.what;
}

class LineReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LineReaderTest, ReadsAsTextMode) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(read_lines(c.bytes, 7), c.lines) << c.what;
  // Block boundaries anywhere, even between CR and LF, change nothing.
  for (std::size_t chunk = 1; chunk <= 4; ++chunk)
    EXPECT_EQ(read_lines(c.bytes, 7, 14, chunk), c.lines) << c.what << ", chunk " << chunk;
}

INSTANTIATE_TEST_SUITE_P(Cases, LineReaderTest, ::testing::ValuesIn(kReadCases));

TEST(LineReader, CutsAt511Bytes) {
  std::string line600(600, 'x');
  std::vector<std::string> lines = read_lines(line600 + "\r\n" + std::string(510, 'y') + "\r\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(511, 'x') + "|");
  EXPECT_EQ(lines[1], std::string(89, 'x') + "\n");
  EXPECT_EQ(lines[2], std::string(510, 'y') + "\n");
}

TEST(LineReader, ReportsAReadError) {
  MemorySource source("ab\r\ncd\r\nef\r\n", -1, 5);
  SizedLineReader reader(source, 7, 14);
  LineView line;
  std::vector<std::string> lines;
  while (reader.next(&line)) lines.emplace_back(line.text());
  EXPECT_EQ(lines, (std::vector<std::string>{"ab\n", "c"}));
  EXPECT_TRUE(reader.read_failed());
}

// True when the Ctrl-Z at `at` ends the text: only Ctrl-Z, CR and LF follow it, to the end or
// for the reader's look-ahead. `*text` is the first other byte after an earlier Ctrl-Z.
bool ends_text(const std::string& bytes, std::size_t at, std::size_t* text) {
  if (*text <= at) *text = bytes.find_first_not_of(std::string("\x1A\r\n"), at + 1);
  return *text == std::string::npos || *text - at > kCtrlZLookAhead;
}

// What a text-mode read returns, worked out byte by byte: the text up to the Ctrl-Z that ends
// it with CR LF as LF, in pieces of at most `max_line` bytes that end at an LF; every other
// Ctrl-Z a cut piece of its own, which cuts the piece before it.
std::vector<std::string> read_lines_bytewise(const std::string& bytes, std::size_t max_line) {
  std::vector<std::string> lines;
  std::string piece;
  std::size_t text = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == 0x1A) {
      if (ends_text(bytes, i, &text)) break;
      if (!piece.empty()) lines.push_back(piece + "|");
      lines.push_back("\x1A|");
      piece.clear();
      continue;
    }
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    piece += c;
    if (c == '\n' || piece.size() == max_line) {
      lines.push_back(piece + (c != '\n' ? "|" : ""));
      piece.clear();
    }
  }
  if (!piece.empty()) lines.push_back(piece + (piece.size() == max_line ? "|" : ""));
  return lines;
}

// A text of lines whose lengths are drawn from `lengths`, ended by CR LF, LF or CR LF
// split by a stray CR, from a fixed seed; some lines hold a lone CR.
std::string random_text(unsigned seed, std::size_t size, const std::vector<std::size_t>& lengths) {
  std::string text;
  unsigned state = seed;
  auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
  while (text.size() < size) {
    std::size_t length = lengths[next() % lengths.size()] + next() % 3;
    for (std::size_t i = 0; i < length; ++i)
      text += next() % 50 == 0 ? '\r' : char('a' + next() % 26);
    text += next() % 8 == 0 ? "\n" : "\r\n";
  }
  return text;
}

// Dense line ends (more than one in 64 bytes), ordinary lines, and lines either side of the
// 511-byte cut, in texts longer than what the reader indexes at a time, read with the real
// limits and with small blocks and reads, agree with the byte-by-byte reading; and written
// out again line by line they come back as the text they were read from.
TEST(LineReader, AgreesWithAByteByByteReading) {
  const std::vector<std::vector<std::size_t>> mixes = {
      {0, 1, 2}, {40, 70, 130}, {125, 126, 127, 128}, {505, 509, 510, 511, 512}, {0, 70, 600}};
  struct Limits {
    std::size_t max_line, block, chunk;
  };
  const Limits limits[] = {
      {kMaxLine, kBlock, std::size_t(-1)}, {kMaxLine, 1100, 333}, {kMaxLine, 1100, 1}, {7, 14, 5}};
  unsigned seed = 1;
  for (const auto& mix : mixes) {
    std::string text = random_text(seed++, 20000, mix);
    for (const Limits& l : limits) {
      std::vector<std::string> expected = read_lines_bytewise(text, l.max_line);
      EXPECT_EQ(read_lines(text, l.max_line, l.block, l.chunk), expected)
          << "line lengths " << mix[0] << ", max_line " << l.max_line << ", chunk " << l.chunk;
    }
    MemorySource source(text);
    LineReader reader(source);
    std::string out;
    {
      TextWriter writer(std::make_unique<StringSink>(&out), 300);
      LineView line;
      while (reader.next(&line)) {
        writer.add_to_run(line);
        writer.end_run();  // before the next read moves the line's bytes
      }
    }
    std::string expected;
    for (const std::string& line : read_lines_bytewise(text, kMaxLine))
      for (char c : line)
        if (c != '|') expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(out, expected) << "written back, line lengths " << mix[0];
  }
}

// Lines added to runs of two writers, some to both, in runs of every length (past the most
// line ends a run holds too), ended before every refill, come out as written line by line:
// across refills, 511-byte cuts, lone LFs and CRs, and output blocks of a few bytes.
TEST(TextWriter, WritesRunsOfLinesAsLineByLine) {
  const std::vector<std::vector<std::size_t>> mixes = {{0, 1, 2}, {40, 70, 130}, {505, 511, 600}};
  struct Limits {
    std::size_t block, chunk, write_block;
  };
  const Limits limits[] = {{kBlock, std::size_t(-1), kBlock}, {1100, 333, 5}, {1100, 1, 300}};
  unsigned seed = 11;
  for (const auto& mix : mixes) {
    // Lines ended only by CR LF at the end, so that a run can hold more line ends than the
    // writer keeps at once.
    std::string text = random_text(seed++, 40000, mix);
    for (int i = 0; i < 3000; ++i) text += "line\r\n";
    for (const Limits& l : limits) {
      MemorySource source(text, l.chunk);
      SizedLineReader reader(source, kMaxLine, l.block);
      std::string runs[2], lines[2];
      {
        TextWriter in_runs[2] = {TextWriter(std::make_unique<StringSink>(&runs[0]), l.write_block),
                                 TextWriter(std::make_unique<StringSink>(&runs[1]), l.write_block)};
        TextWriter by_line[2] = {
            TextWriter(std::make_unique<StringSink>(&lines[0]), l.write_block),
            TextWriter(std::make_unique<StringSink>(&lines[1]), l.write_block)};
        const std::size_t run_lengths[] = {1, 2, 600, 5, 1100, 3};
        std::size_t to = 0, left = 1, runs_begun = 0;
        LineView line;
        for (std::size_t i = 0;; ++i) {
          if (!reader.next_in_buffer(&line)) {
            in_runs[0].end_run();
            in_runs[1].end_run();
            if (!reader.next_after_refill(&line)) break;
          }
          // Runs of 1 to 1,100 lines to one writer, the other in turn; now and then a line to
          // both.
          if (--left == 0) {
            to ^= 1;
            left = run_lengths[runs_begun++ % std::size(run_lengths)];
          }
          bool both = i % 97 == 0;
          for (std::size_t w = 0; w < 2; ++w) {
            if (w != to && !both) continue;
            in_runs[w].add_to_run(line);
            by_line[w].add_to_run(line);
            by_line[w].end_run();
          }
        }
      }
      for (int w = 0; w < 2; ++w)
        EXPECT_EQ(runs[w], lines[w])
            << "writer " << w << ", line lengths " << mix[0] << ", chunk " << l.chunk;
    }
  }
}

// Joined captures: Ctrl-Zs alone, in runs and with CR LF between, anywhere in a long text
// (in a line, at its start, across blocks and reads), then the padding of a closed log; read
// with the real limits and with small blocks and reads, as the byte-by-byte reading has it.
TEST(LineReader, ReadsOnAfterEachCtrlZThatTextFollows) {
  std::string text = random_text(7, 9000, {0, 70, 600});
  const char* marks[] = {"\x1A", "\x1A\x1A\x1A", "\x1A\r\n\x1A\r\n"};
  for (std::size_t at = 8500, i = 0; at > 677; at -= 677, ++i) text.insert(at, marks[i % 3]);
  text.insert(0, "\x1A");
  text += "\x1A\x1A\r\n\x1A";
  const std::size_t limits[][3] = {
      {kMaxLine, 256 * 1024, std::size_t(-1)}, {kMaxLine, 1100, 97}, {7, 14, 1}, {7, 14, 5}};
  for (const auto& l : limits)
    EXPECT_EQ(read_lines(text, l[0], l[1], l[2]), read_lines_bytewise(text, l[0]))
        << "max_line " << l[0] << ", chunk " << l[2];
}

// A Ctrl-Z followed by the reader's look-ahead of padding ends the text, whatever follows;
// one byte less, and the text after it is read on. Reads of a few bytes and blocks of a few
// lines reach the same.
TEST(LineReader, LooksAsFarAsItsLookAheadPastACtrlZ) {
  for (std::size_t padding : {kCtrlZLookAhead - 1, kCtrlZLookAhead}) {
    std::string pad;
    for (std::size_t i = 0; i < padding; ++i) pad += "\r\n\x1A"[i % 3];
    std::string text = "ab\r\n\x1A" + pad + "cd\r\n";
    std::vector<std::string> expected = read_lines_bytewise(text, 7);
    EXPECT_EQ(expected.back(), padding < kCtrlZLookAhead ? "cd\n" : "ab\n");
    EXPECT_EQ(read_lines(text, 7, 14, 3), expected) << padding;
    EXPECT_EQ(read_lines(text), read_lines_bytewise(text, kMaxLine)) << padding;
  }
}

// The bytes after the Ctrl-Z that ends the text are all kept, however many reads they take,
// and the Ctrl-Zs inside the text are no part of them.
TEST(LineReader, CopiesWhatFollowsTheCtrlZThatEndsTheText) {
  std::string pad;
  for (int i = 0; i < 3000; ++i) pad += "\x1A\r\n";
  const std::string text =
      "ab\x1A"
      "cd\r\n\x1A" +
      pad;
  MemorySource source(text, 7);
  SizedLineReader reader(source, 7, 14);
  std::vector<std::string> lines;
  LineView line;
  while (reader.next(&line)) lines.emplace_back(line.text());
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "\x1A", "cd\n"}));
  std::string out;
  {
    TextWriter writer(std::make_unique<StringSink>(&out));
    EXPECT_EQ(reader.copy_after_end_mark(writer), pad.size());
  }
  EXPECT_EQ(out, pad);
  EXPECT_FALSE(reader.read_failed());
}

// After the first line, the plain lines are taken as they stand: those that begin with no
// stop byte, end in CR LF and fit a read, up to the first other line or the end of the bytes
// read. The next line read is the one after them.
struct PlainCase {
  const char* what;
  std::string bytes;  // the first line, then what follows it
  std::size_t max_line;
  std::string stretch;  // the bytes taken after the first line
  std::size_t line_ends;
  std::string next;  // the line read after them; empty: none
};

const std::string kPlain70 = std::string(68, 'p') + "\r\n";  // across a stretch of 64 bytes

const PlainCase kPlainCases[] = {
    {"plain lines up to a stop byte", "first\r\na\r\nbb\r\n<x\r\n", kMaxLine, "a\r\nbb\r\n", 2,
     "<x\n"},
    {"an ESC and a [ stop too", "f\r\na\r\n\x1b[m\r\n", kMaxLine, "a\r\n", 1, "\x1b[m\n"},
    {"a stop byte inside a line does not stop", "f\r\na<b[\r\nc\r\n", kMaxLine, "a<b[\r\nc\r\n", 2,
     ""},
    {"a lone LF stops at its line", "f\r\na\r\nbb\nc\r\n", kMaxLine, "a\r\n", 1, "bb\n"},
    {"a lone CR is data", "f\r\na\rb\r\n", kMaxLine, "a\rb\r\n", 1, ""},
    {"the line the bytes end in is not taken", "f\r\na\r\nb", kMaxLine, "a\r\n", 1, "b"},
    {"nothing plain: nothing taken", "f\r\n<a\r\n", kMaxLine, "", 0, "<a\n"},
    {"empty lines are plain", "f\r\n\r\n\r\nx\n", kMaxLine, "\r\n\r\n", 2, "x\n"},
    {"lines across stretches of 64 bytes", "f\r\n" + kPlain70 + kPlain70 + "<\r\n", kMaxLine,
     kPlain70 + kPlain70, 2, "<\n"},
    {"a longer line, its pieces plain", "f\r\na\r\n" + std::string(600, 'x') + "\r\n", kMaxLine,
     "a\r\n" + std::string(600, 'x') + "\r\n", 2, ""},
    {"a piece that begins with a stop byte stops",
     "f\r\na\r\n" + std::string(511, 'x') + "<" + std::string(88, 'x') + "\r\n", kMaxLine, "a\r\n",
     1, std::string(511, 'x')},
    // A read returns at most 511 bytes: 510 and the CR, read as the LF.
    {"a line as long as a read is plain", "f\r\n" + std::string(510, 'x') + "\r\n", kMaxLine,
     std::string(510, 'x') + "\r\n", 1, ""},
    // A byte longer, and its CR LF is a piece of its own.
    {"a byte longer", "f\r\n" + std::string(511, 'x') + "\r\n<", kMaxLine,
     std::string(511, 'x') + "\r\n", 1, "<"},
    {"small reads: pieces", "f\r\nabc\r\nabcdefgh\r\nabcdefg<h\r\n", 7, "abc\r\nabcdefgh\r\n", 2,
     "abcdefg"},
};

TEST(LineReader, TakesThePlainLinesAsTheyStand) {
  std::array<bool, 256> stops{};
  for (char c : {'<', '[', '\x1b'}) stops[static_cast<unsigned char>(c)] = true;
  for (const PlainCase& c : kPlainCases) {
    SCOPED_TRACE(c.what);
    MemorySource source(c.bytes);
    SizedLineReader reader(source, c.max_line, 4096);
    LineView line;
    ASSERT_TRUE(reader.next(&line));
    std::size_t ends = 99;
    EXPECT_EQ(reader.take_plain_lines(stops, &ends), c.stretch);
    EXPECT_EQ(ends, c.line_ends);
    if (!c.stretch.empty()) {
      EXPECT_EQ(reader.last().size, 0u);
    }
    bool more = reader.next(&line);
    EXPECT_EQ(more ? std::string(line.text()) : std::string(), c.next);
    if (!c.stretch.empty() && more) {
      EXPECT_EQ(reader.previous().size, 0u);
    }
  }
}

TEST(TextWriter, WritesLfAsCrLfAndRawBytesUnchanged) {
  std::string out;
  TextWriter writer(std::make_unique<StringSink>(&out), 4);
  writer.write("ab\ncd\r\n");
  writer.write(std::string("\0\n", 2));
  writer.write_raw(0x1A);
  EXPECT_FALSE(writer.close().failed());
  EXPECT_EQ(out, std::string("ab\r\ncd\r\r\n\0\r\n\x1A", 13));
}

TEST(TextWriter, RemembersAFailedWrite) {
  std::string out;
  TextWriter writer(std::make_unique<StringSink>(&out, 5), 4);
  writer.write("abcdef\n");
  EXPECT_EQ(writer.close().kind, ErrorKind::kNoSpace);
  EXPECT_EQ(writer.close().kind, ErrorKind::kNoSpace);  // and tells it again
}

}  // namespace
}  // namespace peltrak
