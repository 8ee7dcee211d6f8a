// gen_log: writes a synthetic mail log for the benchmark, the same bytes for the same seed.
//
// The log is MS-DOS text (CR LF line ends): prose in ASCII and Shift-JIS, a few lines
// longer than 511 bytes, and ish postings of every header form ("<<< " with "!!", "##"
// or "===", "[" and ESC with "!!" or "##"), single-volume and multi-volume, with line-count
// fields and (n/m) volume marks. With --size alone about a third of the bytes lie inside
// postings; a volume holds 20 to 2,500 lines, so line-count fields run to four digits. With
// --postings alone the log holds that many small postings, every second one multi-volume.
// With both, that many postings lie evenly spread over the log, each of --lines lines in
// all (a multi-volume posting shares them among its volumes). Every posting names a file of
// its own, so no two postings share a name, unless --repeat posts every name that many
// times (one after the other, the later ones emptying the file again). --simple posts
// single-volume "<<< " postings only, named by at most eight letters and digits, which a
// plain splitter that takes "<<< NAME." and ends at "---" cuts into the same files.
//
//   gen_log --seed N --size BYTES OUT      (BYTES may end in K, M or G)
//   gen_log --seed N --postings COUNT OUT
//   gen_log --seed N --size BYTES --postings COUNT [--lines LO-HI] [--simple] [--repeat R] OUT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast and the same on every machine.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number from `lo` to `hi`, both included.
  int between(int lo, int hi) { return lo + static_cast<int>(next() % (hi - lo + 1)); }
  bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }
};

// A buffered output file that counts what it wrote.
class Out {
 public:
  explicit Out(std::FILE* file) : file_(file) { buffer_.reserve(1 << 20); }
  ~Out() { flush(); }
  void line(const std::string& text) {
    buffer_ += text;
    buffer_ += "\r\n";
    written_ += text.size() + 2;
    if (buffer_.size() >= (1 << 20)) flush();
  }
  void flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    buffer_.clear();
  }
  std::uint64_t written() const { return written_; }

 private:
  std::FILE* file_;
  std::string buffer_;
  std::uint64_t written_ = 0;
};

const char* const kWords[] = {
    "the",    "log",    "of",     "net",  "mail", "board", "posted",  "file",   "here",
    "thanks", "please", "reply",  "new",  "old",  "tool",  "version", "update", "bug",
    "fixed",  "source", "binary", "test", "user", "sysop", "message", "forum",  "today",
    "about",  "which",  "with",   "from", "this", "that",  "will",    "would",  "read"};

// The characters an ish line is made of (the first one never opens a header or a mark).
const char kIshChars[] =
    "!$%&'()*+,-/0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_abcdefghijklmnpqrstuvxyz|";
const char kIshFirst[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnpqrstuvxyz0123456789$%&*+";

// One line of English prose, sometimes longer than a 512-byte read.
std::string ascii_prose(Random& rng) {
  int target = rng.chance(3) ? rng.between(520, 1400) : rng.between(0, 78);
  std::string text = rng.chance(10) ? "> " : "";
  while (static_cast<int>(text.size()) < target) {
    if (!text.empty() && text.back() != ' ') text += ' ';
    text += kWords[rng.next() % (sizeof kWords / sizeof kWords[0])];
  }
  if (rng.chance(5)) text = std::string(static_cast<std::size_t>(rng.between(3, 60)), '-');
  return text;
}

// One line of Shift-JIS prose: double-byte characters with some ASCII among them.
std::string sjis_prose(Random& rng) {
  int target = rng.chance(3) ? rng.between(520, 1400) : rng.between(2, 78);
  std::string text;
  while (static_cast<int>(text.size()) < target) {
    if (rng.chance(10)) {
      text += rng.chance(50) ? ' ' : static_cast<char>('0' + rng.between(0, 9));
      continue;
    }
    text += static_cast<char>(rng.between(0x88, 0x9F));
    int trail = rng.between(0x40, 0xFB);
    text += static_cast<char>(trail == 0x7F ? 0x80 : trail);
  }
  return text;
}

// One line of ish text.
std::string ish_line(Random& rng) {
  int length = rng.between(60, 72);
  std::string text(1, kIshFirst[rng.next() % (sizeof kIshFirst - 1)]);
  for (int i = 1; i < length; ++i) text += kIshChars[rng.next() % (sizeof kIshChars - 1)];
  return text;
}

// Pools of lines, made once, from which the log is drawn quickly.
struct Pools {
  std::vector<std::string> prose, ish;
  explicit Pools(Random& rng) {
    for (int i = 0; i < 4096; ++i)
      prose.push_back(rng.chance(40) ? sjis_prose(rng) : ascii_prose(rng));
    for (int i = 0; i < 4096; ++i) ish.push_back(ish_line(rng));
  }
  const std::string& prose_line(Random& rng) const { return prose[rng.next() % prose.size()]; }
  const std::string& ish_body(Random& rng) const { return ish[rng.next() % ish.size()]; }
};

// The posted file's name: a distinct base of at most eight characters and an extension.
std::string posted_name(std::uint64_t index, Random& rng) {
  static const char* const kStems[] = {"LHA", "DOC", "ED", "gm", "Tool", "PIC", "mus", "FNT"};
  static const char* const kExts[] = {"LZH", "EXE", "TXT", "ZIP", "com", "DOC"};
  char name[32];
  std::snprintf(name, sizeof name, "%s%u.%s", kStems[index % 8],
                static_cast<unsigned>(index / 8 % 100000), kExts[rng.next() % 6]);
  return name;
}

// The line-count field "[ N lines]", its number one to four digits wide.
std::string count_field(int lines, Random& rng) {
  char field[32];
  std::snprintf(field, sizeof field, rng.chance(20) ? "[%4d lines]" : "[ %d lines]", lines);
  return field;
}

enum class Form { kAngleBang, kAngleHash, kBracketBang, kBracketHash, kEscBang, kEscHash };

// The header line of a single-volume posting of `form`.
std::string single_header(Form form, const std::string& name, int lines, Random& rng) {
  std::string field = count_field(lines, rng);
  switch (form) {
    case Form::kAngleBang:
    case Form::kAngleHash:
      return "<<< " + name + " for ish file (1/1) " + field + " >>>";
    case Form::kBracketBang:
    case Form::kBracketHash:
      return "[1] " + name + "  " + field;
    default:
      return "\x1b[7m " + name + "\x1b[m " + field;
  }
}

// Writes one single-volume posting.
void single_posting(Out& out, const Pools& pools, Random& rng, const std::string& name, int lines) {
  Form form = static_cast<Form>(rng.between(0, 5));
  out.line(single_header(form, name, lines, rng));
  bool hash = form == Form::kAngleHash || form == Form::kBracketHash || form == Form::kEscHash;
  out.line((hash ? "##" : "!!") + pools.ish_body(rng).substr(2));
  for (int i = 1; i < lines; ++i) out.line(pools.ish_body(rng));
  out.line("--- end of " + name + " (1/1) ---");
}

// Writes one volume of a multi-volume posting; the count field stands within or beyond
// column 30 of the header line, and in the second case the "===" line carries one.
void volume(Out& out, const Pools& pools, Random& rng, const std::string& name, int number,
            int total, int lines) {
  char mark[16];
  std::snprintf(mark, sizeof mark, "(%d/%d)", number, total);
  std::string field = count_field(lines, rng);
  if (rng.chance(50)) {
    out.line("<<< " + name + " " + field + " " + mark + " for ish file >>>");
    out.line("=== " + name + " volume " + mark + " ===");
  } else {
    out.line("<<< " + name + " for ish file " + mark + " multi-volume " + field + " >>>");
    out.line("=== " + field + " " + name + " " + mark + " ===");
  }
  for (int i = 0; i < lines; ++i) out.line(pools.ish_body(rng));
  out.line("--- end of " + name + " " + mark + " ---");
}

// Writes a multi-volume posting of two to four volumes with prose between them; every
// volume but the last is full.
void multi_posting(Out& out, const Pools& pools, Random& rng, const std::string& name,
                   int lines_per_volume) {
  int total = rng.between(2, 4);
  for (int v = 1; v <= total; ++v) {
    int lines = v < total ? lines_per_volume : rng.between(1, lines_per_volume);
    volume(out, pools, rng, name, v, total, lines);
    if (v < total)
      for (int i = rng.between(1, 4); i > 0; --i) out.line(pools.prose_line(rng));
  }
}

// A log of about `size` bytes, a third of them inside postings.
void write_by_size(Out& out, const Pools& pools, Random& rng, std::uint64_t size) {
  std::uint64_t index = 0, posting_bytes = 0;
  while (out.written() < size) {
    if (posting_bytes * 2 < out.written() - posting_bytes) {
      std::uint64_t before = out.written();
      std::string name = posted_name(index, rng);
      if (index++ % 2 == 0)
        single_posting(out, pools, rng, name, rng.between(20, 2500));
      else
        multi_posting(out, pools, rng, name, rng.between(300, 2500));
      posting_bytes += out.written() - before;
    } else {
      out.line(pools.prose_line(rng));
    }
  }
}

// A log of `count` small postings, every second one multi-volume, with prose between.
void write_by_postings(Out& out, const Pools& pools, Random& rng, std::uint64_t count) {
  for (std::uint64_t index = 0; index < count; ++index) {
    for (int i = rng.between(1, 6); i > 0; --i) out.line(pools.prose_line(rng));
    std::string name = posted_name(index, rng);
    if (index % 2 == 0)
      single_posting(out, pools, rng, name, rng.between(5, 40));
    else
      multi_posting(out, pools, rng, name, rng.between(5, 20));
  }
  out.line(pools.prose_line(rng));
}

// How a log of a given number of postings is made.
struct Spread {
  std::uint64_t size = 0;      // bytes in all
  std::uint64_t postings = 0;  // postings in all, spread evenly over the bytes
  int lines_lo = 20, lines_hi = 2500;
  bool simple = false;  // single-volume "<<< " postings only, with plain names
  std::uint64_t repeat = 1;
};

// A plain name: a letter and up to seven digits, and an extension.
std::string plain_name(std::uint64_t index, Random& rng) {
  static const char* const kExts[] = {"LZH", "EXE", "TXT", "ZIP", "com", "DOC"};
  char name[32];
  std::snprintf(name, sizeof name, "%c%u.%s", "FPTG"[index % 4],
                static_cast<unsigned>(index % 10000000), kExts[rng.next() % 6]);
  return name;
}

// Writes one posting of `lines` lines in all as `spread` says.
void spread_posting(Out& out, const Pools& pools, Random& rng, const Spread& spread,
                    std::uint64_t index, int lines) {
  std::uint64_t name_index = index / spread.repeat;
  if (spread.simple) {
    std::string name = plain_name(name_index, rng);
    Form form = rng.chance(50) ? Form::kAngleBang : Form::kAngleHash;
    out.line(single_header(form, name, lines, rng));
    out.line((form == Form::kAngleHash ? "##" : "!!") + pools.ish_body(rng).substr(2));
    for (int i = 1; i < lines; ++i) out.line(pools.ish_body(rng));
    out.line("--- end of " + name + " (1/1) ---");
    return;
  }
  std::string name = posted_name(name_index, rng);
  if (index % 2 == 0)
    single_posting(out, pools, rng, name, lines);
  else
    multi_posting(out, pools, rng, name, lines / 2 > 0 ? lines / 2 : 1);
}

// A log of about `spread.size` bytes with `spread.postings` postings spread evenly over it.
void write_spread(Out& out, const Pools& pools, Random& rng, const Spread& spread) {
  for (std::uint64_t index = 0; index < spread.postings; ++index) {
    std::uint64_t at = spread.size / spread.postings * index;
    while (out.written() < at) out.line(pools.prose_line(rng));
    spread_posting(out, pools, rng, spread, index, rng.between(spread.lines_lo, spread.lines_hi));
  }
  while (out.written() < spread.size) out.line(pools.prose_line(rng));
}

// "123", "64K", "10M" or "1G" as a number of bytes.
std::uint64_t parse_size(const char* text) {
  char* end = nullptr;
  std::uint64_t value = std::strtoull(text, &end, 10);
  switch (*end) {
    case 'K':
    case 'k':
      return value << 10;
    case 'M':
    case 'm':
      return value << 20;
    case 'G':
    case 'g':
      return value << 30;
    default:
      return value;
  }
}

}  // namespace

// Prints how to call the program; returns the failure status.
int usage() {
  std::fprintf(stderr,
               "usage: gen_log --seed N (--size BYTES | --postings COUNT) OUT\n"
               "       gen_log --seed N --size BYTES --postings COUNT [--lines LO-HI]"
               " [--simple] [--repeat R] OUT\n");
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 6 || std::strcmp(argv[1], "--seed") != 0) return usage();
  Random rng{std::strtoull(argv[2], nullptr, 10)};
  Spread spread;
  for (int i = 3; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--simple") == 0) {
      spread.simple = true;
    } else if (i + 2 < argc && std::strcmp(argv[i], "--size") == 0) {
      spread.size = parse_size(argv[++i]);
    } else if (i + 2 < argc && std::strcmp(argv[i], "--postings") == 0) {
      spread.postings = parse_size(argv[++i]);
    } else if (i + 2 < argc && std::strcmp(argv[i], "--repeat") == 0) {
      spread.repeat = std::strtoull(argv[++i], nullptr, 10);
    } else if (i + 2 < argc && std::strcmp(argv[i], "--lines") == 0 &&
               std::sscanf(argv[++i], "%d-%d", &spread.lines_lo, &spread.lines_hi) == 2) {
    } else {
      return usage();
    }
  }
  bool spread_out = spread.size != 0 && spread.postings != 0;
  if ((spread.simple || spread.repeat != 1 || argc != 6) && !spread_out) return usage();
  if (spread.repeat == 0 || spread.lines_lo < 1 || spread.lines_hi < spread.lines_lo)
    return usage();
  std::FILE* file = std::fopen(argv[argc - 1], "wb");
  if (!file) {
    std::perror(argv[argc - 1]);
    return 1;
  }
  Pools pools(rng);
  {
    Out out(file);
    if (spread_out)
      write_spread(out, pools, rng, spread);
    else if (spread.size != 0)
      write_by_size(out, pools, rng, spread.size);
    else
      write_by_postings(out, pools, rng, spread.postings);
  }
  return std::fclose(file) == 0 ? 0 : 1;
}
