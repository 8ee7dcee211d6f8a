// The conservation check of the pass; see conservation.h.
//
// Which output a line went to is not recorded by the pass, so the check searches for
// a placement: after i lines, the set of (remainder offset, ish offset) pairs that the
// first i lines can reach, each line placed in the remainder, the ish streams or both.
// Ish streams are laid end to end in opening order (only one is open at a time) and a
// line may not straddle two of them. States that can no longer reach both ends with
// the bytes left are dropped, which keeps the set small.
#include "tests/fuzz/conservation.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "extractor/extract_blocks.h"
#include "names/names.h"
#include "tests/support/memory_streams.h"
#include "tests/support/sized_line_reader.h"
#include "write_pool/write_pool.h"

namespace peltrak::testing {

namespace {

// Names the store treats as taken by a directory, and the name that stands for the
// target or the remainder file.
constexpr const char* kDirectories[] = {"DIR.ish", "DIR.i01", "DIR.i03"};
constexpr const char kProtected[] = "T.ish";

// Ish files in memory that keeps every stream the pass opens, in opening order, and each
// file as a file system would hold it: emptied by an open that does not append when it is
// made, on whichever thread makes it, and written by whichever thread writes the streams.
// With a write pool the files are made by its writers, as a real run makes them; a name
// handed over exists from then on. One mutex orders the pass's opens and the writers' work.
class KeepingIshStore : public IshFileStore {
 public:
  explicit KeepingIshStore(WritePool& pool) : pool_(pool) {}
  bool exists(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return files.count(fold_case(name)) != 0 || is_directory(name);
  }
  bool is_protected(const std::string& name, bool) override {
    return equal_folded(name, kProtected);
  }
  Result<std::unique_ptr<ByteSink>> open(const std::string& name, OpenMode mode, bool) override {
    std::unique_lock<std::mutex> lock(mutex_);
    opened_names.push_back(name);
    if (is_directory(name)) return OsError{ErrorKind::kIsDirectory, "Is a directory"};
    bool append = mode == OpenMode::kAppend;
    streams.push_back(OpenedIshStream{name, append, {}});
    std::string* stream = &streams.back().bytes;
    std::string* file = &files[fold_case(name)];
    lock.unlock();  // without writers, the file is made at once, here
    // Each write goes to its stream and to its file.
    return pool_.open([this, append, stream, file]() -> Result<std::unique_ptr<ByteSink>> {
      std::lock_guard<std::mutex> made(mutex_);
      if (!append) file->clear();
      return std::unique_ptr<ByteSink>(std::make_unique<LockedStringSink>(mutex_, stream, file));
    });
  }

  std::deque<OpenedIshStream> streams;  // a deque keeps earlier streams in place
  std::map<std::string, std::string> files;
  std::vector<std::string> opened_names;

 private:
  static bool is_directory(const std::string& name) {
    for (const char* dir : kDirectories)
      if (equal_folded(dir, name)) return true;
    return false;
  }

  WritePool& pool_;
  std::mutex mutex_;
};

// The lines of `input` as the line reader delivers them, read `chunk` bytes at a time.
std::vector<std::string> read_lines(std::string_view input, std::size_t chunk, std::size_t block) {
  MemorySource source(input, chunk);
  SizedLineReader reader(source, kMaxLine, block);
  std::vector<std::string> lines;
  LineView line;
  while (reader.next(&line)) lines.emplace_back(line.text());
  return lines;
}

// A line as text-mode output writes it: each LF as CR LF.
std::string encode(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A short printable form of bytes, for the report of a violation.
std::string preview(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < 60; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (bytes.size() > 60) out += "...";
  return out;
}

// The ish streams end to end, and the offsets at which each one ends.
struct IshText {
  std::string bytes;
  std::vector<std::size_t> ends;

  // True when `size` bytes at `at` match `text` and lie inside one stream.
  bool fits(std::size_t at, const std::string& text) const {
    if (bytes.compare(at, text.size(), text) != 0) return false;
    auto end = std::upper_bound(ends.begin(), ends.end(), at);
    return end != ends.end() && at + text.size() <= *end;
  }
};

using Offsets = std::pair<std::size_t, std::size_t>;  // remainder, ish

// The states line `line` leads to from `states`, keeping those that can still reach the
// ends with `left` bytes to place after it.
std::vector<Offsets> place_line(const std::vector<Offsets>& states, const std::string& line,
                                std::string_view rem, const IshText& ish, std::size_t left) {
  std::vector<Offsets> next;
  auto keep = [&](std::size_t r, std::size_t q) {
    std::size_t rem_left = rem.size() - r, ish_left = ish.bytes.size() - q;
    if (rem_left <= left && ish_left <= left && rem_left + ish_left >= left)
      next.emplace_back(r, q);
  };
  // A Ctrl-Z inside the text comes as a line of its own and goes to the remainder alone.
  bool ctrl_z = line.size() == 1 && line[0] == kCtrlZ;
  for (auto [r, q] : states) {
    bool in_rem = rem.compare(r, line.size(), line) == 0;
    bool in_ish = !ctrl_z && ish.fits(q, line);
    if (in_rem) keep(r + line.size(), q);
    if (in_ish) keep(r, q + line.size());
    if (in_rem && in_ish) keep(r + line.size(), q + line.size());
  }
  std::sort(next.begin(), next.end());
  next.erase(std::unique(next.begin(), next.end()), next.end());
  return next;
}

// The bytes after the Ctrl-Z that ends the text of `input`: the first Ctrl-Z that only
// Ctrl-Z, CR and LF bytes follow, to the end or for the reader's look-ahead; none without one.
std::string_view bytes_after_end_mark(std::string_view input) {
  for (std::size_t mark = input.find(kCtrlZ); mark != std::string_view::npos;
       mark = input.find(kCtrlZ, mark + 1)) {
    std::size_t text = input.find_first_not_of(std::string_view("\x1A\r\n"), mark + 1);
    if (text == std::string_view::npos || text - mark > kCtrlZLookAhead)
      return input.substr(mark + 1);
  }
  return {};
}

}  // namespace

PassOutputs run_pass_in_memory(std::string_view input, const PassSetup& setup) {
  PassOutputs out;
  out.lines = read_lines(input.substr(0, setup.fail_at), setup.chunk, setup.block);
  out.tail = bytes_after_end_mark(input.substr(0, setup.fail_at));
  MemorySource source(input, setup.chunk, setup.fail_at);
  SizedLineReader reader(source, kMaxLine, setup.block);
  StringConsoleSink console_sink(&out.console);
  StringSink diagnostics(&out.diagnostics);
  RunState run;
  // The pool is set up as the run sets it up, and has finished before the outputs are read.
  WritePool pool(setup.writers, setup.write_block);
  KeepingIshStore store(pool);
  out.threaded = pool.threaded();
  {
    TextWriter remainder(pool.adopt(std::make_unique<StringSink>(&out.remainder)),
                         setup.write_block);
    Console console(console_sink, &diagnostics);
    PassOptions options;
    options.plain_lines_in_stretches = setup.plain_lines_in_stretches;
    out.ish_count = extract_blocks(reader, remainder, store, run, console, options).ish_count;
  }
  pool.drain();
  out.ish_streams.assign(store.streams.begin(), store.streams.end());
  out.ish_files = std::move(store.files);
  out.opened_names = std::move(store.opened_names);
  return out;
}

std::string find_conservation_violation(const PassOutputs& outputs) {
  const std::string& remainder = outputs.remainder;
  std::size_t end = remainder.size() - std::min(remainder.size(), outputs.tail.size() + 1);
  if (remainder.size() < outputs.tail.size() + 1 || remainder[end] != kCtrlZ ||
      remainder.compare(end + 1, std::string::npos, outputs.tail) != 0)
    return "the remainder does not end with a Ctrl-Z and the text after the input's: " +
           preview(remainder);
  std::string_view rem(remainder.data(), end);
  IshText ish;
  for (const OpenedIshStream& stream : outputs.ish_streams) {
    ish.bytes += stream.bytes;
    ish.ends.push_back(ish.bytes.size());
  }
  std::vector<std::string> lines;
  for (const std::string& line : outputs.lines) lines.push_back(encode(line));
  std::vector<std::size_t> left(lines.size() + 1, 0);
  for (std::size_t i = lines.size(); i-- > 0;) left[i] = left[i + 1] + lines[i].size();
  if (rem.size() > left[0] || ish.bytes.size() > left[0] || rem.size() + ish.bytes.size() < left[0])
    return "the outputs hold " + std::to_string(rem.size()) + " + " +
           std::to_string(ish.bytes.size()) + " bytes for " + std::to_string(left[0]) +
           " bytes of input lines";
  std::vector<Offsets> states{{0, 0}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<Offsets> next = place_line(states, lines[i], rem, ish, left[i + 1]);
    if (next.empty()) {
      auto [r, q] = states.front();
      return "line " + std::to_string(i) + " [" + preview(lines[i]) +
             "] is in no output where it belongs; remainder there: [" + preview(rem.substr(r)) +
             "], ish there: [" + preview(std::string_view(ish.bytes).substr(q)) + "]";
    }
    states = std::move(next);
  }
  // The pruning leaves only states at both ends once every line is placed.
  return {};
}

std::string find_output_difference(const PassOutputs& a, const PassOutputs& b) {
  auto differ = [](const char* what, std::string_view x, std::string_view y) {
    return "the " + std::string(what) + " differs: [" + preview(x) + "] against [" + preview(y) +
           "]";
  };
  if (a.remainder != b.remainder) return differ("remainder", a.remainder, b.remainder);
  if (a.console != b.console) return differ("console", a.console, b.console);
  if (a.diagnostics != b.diagnostics) return differ("standard error", a.diagnostics, b.diagnostics);
  if (a.ish_count != b.ish_count) return "the count of ish files differs";
  if (a.opened_names != b.opened_names) return "the names opened differ";
  if (a.ish_streams.size() != b.ish_streams.size()) return "the number of ish streams differs";
  for (std::size_t i = 0; i < a.ish_streams.size(); ++i) {
    const OpenedIshStream &x = a.ish_streams[i], &y = b.ish_streams[i];
    if (x.append != y.append) return "the opening of " + x.name + " differs";
    if (x.bytes != y.bytes) return differ(("ish stream " + x.name).c_str(), x.bytes, y.bytes);
  }
  for (const auto& [name, bytes] : a.ish_files) {
    auto other = b.ish_files.find(name);
    if (other == b.ish_files.end()) return "only one way made the ish file " + name;
    if (bytes != other->second) return differ(("ish file " + name).c_str(), bytes, other->second);
  }
  if (a.ish_files.size() != b.ish_files.size()) return "the ish files made differ";
  return {};
}

namespace {

// True when `name`, read as Shift-JIS, holds a '/', '\\', ':' or NUL of its own: the second
// byte of a double-byte character (0x40 to 0x7E or 0x80 to 0xFC after a lead byte, 0x81 to
// 0x9F or 0xE0 to 0xFC) belongs to that character, though it may be 0x5C, the code of '\\'.
bool holds_separator(std::string_view name) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    auto c = static_cast<unsigned char>(name[at]);
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (lead && at + 1 < name.size()) {
      auto next = static_cast<unsigned char>(name[at + 1]);
      if ((next >= 0x40 && next <= 0x7E) || (next >= 0x80 && next <= 0xFC)) {
        ++at;
        continue;
      }
    }
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return true;
  }
  return false;
}

}  // namespace

std::string find_unsafe_name(const PassOutputs& outputs) {
  for (const std::string& name : outputs.opened_names) {
    if (name.empty() || holds_separator(name) || name[0] == '-' || name[0] == '.')
      return "the pass opened the unsafe name [" + preview(name) + "]";
  }
  return {};
}

namespace {

// The writers of the pool the check compares with writing inline: more than one, so that
// files are made and written in parallel.
constexpr std::size_t kCheckedWriters = 3;

// Runs the pass inline and with a pool of writers as `setup` says otherwise; empty when
// both wrote the same and the writers ran, else what is wrong. `*inline_outputs` receives
// the outputs of the run inline.
std::string run_both_ways(std::string_view input, PassSetup setup, PassOutputs* inline_outputs) {
  setup.writers = 0;
  *inline_outputs = run_pass_in_memory(input, setup);
  setup.writers = kCheckedWriters;
  PassOutputs pooled = run_pass_in_memory(input, setup);
  if (!pooled.threaded) return "the writers could not be started";
  std::string difference = find_output_difference(*inline_outputs, pooled);
  return difference.empty() ? difference : "with a pool of writers, " + difference;
}

// Runs the pass inline as `setup` says, but with the lines outside the postings taken one by
// one; empty when it wrote the same as `stretches`, the outputs of the same setup taking them
// in stretches, else what is wrong.
std::string compare_line_by_line(std::string_view input, PassSetup setup,
                                 const PassOutputs& stretches) {
  setup.writers = 0;
  setup.plain_lines_in_stretches = false;
  std::string difference = find_output_difference(stretches, run_pass_in_memory(input, setup));
  return difference.empty() ? difference : "taking the plain lines one by one, " + difference;
}

}  // namespace

std::string check_pass(std::string_view input) {
  // As a real run reads and writes, and in small reads, lines and blocks derived from the input.
  PassSetup shipped;
  PassSetup small;
  small.chunk = 1 + input.size() % 509;
  small.block = 2 * kMaxLine;
  small.write_block = 2 + input.size() % 300;
  PassOutputs outputs, outputs_small;
  std::string violation = run_both_ways(input, shipped, &outputs);
  if (violation.empty()) violation = run_both_ways(input, small, &outputs_small);
  if (violation.empty()) violation = compare_line_by_line(input, shipped, outputs);
  if (violation.empty()) violation = compare_line_by_line(input, small, outputs_small);
  if (!violation.empty()) return violation;
  if (outputs.lines != outputs_small.lines)
    return "the line pieces depend on the read size (" + std::to_string(small.chunk) +
           " bytes a read)";
  violation = find_output_difference(outputs, outputs_small);
  if (!violation.empty()) return "in small reads, " + violation;
  if (outputs.ish_streams.size() > static_cast<std::size_t>(outputs.ish_count))
    return "more ish files were opened than announced";
  violation = find_unsafe_name(outputs);
  if (violation.empty()) violation = find_conservation_violation(outputs);
  if (!violation.empty()) return violation;
  // The lines expected after the read error are those of the bytes before it.
  small.fail_at = input.size() / 2;
  violation = run_both_ways(input, small, &outputs_small);
  if (violation.empty()) violation = find_conservation_violation(outputs_small);
  return violation.empty() ? violation : "with a read error halfway: " + violation;
}

}  // namespace peltrak::testing
