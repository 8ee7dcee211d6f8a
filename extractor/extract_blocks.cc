// The extraction pass; see extract_blocks.h.
//
// The line under decision is `prev_line`; the line just read is the look-ahead,
// because a header is recognised by a pair of lines. Each iteration runs the
// stages on the pair and writes out the line under decision. Both lines are read
// in place in the reader's buffer, which keeps the previous line valid, so the
// look-ahead costs no copy; `prev_line` takes the last line once, at the end.
#include "extractor/extract_blocks.h"

#include "extractor/classify_block_line.h"
#include "extractor/open_ish_file.h"
#include "extractor/recognise_header.h"
#include "extractor/report_line_count.h"
#include "extractor/report_unfinished.h"
#include "platform/memory_streams.h"
#include "platform/names.h"
#include "platform/write_behind.h"

namespace peltrak {

namespace {

constexpr char kCtrlZ = 0x1A;

// Writes `line` where `route` says; a line meant for an ish file while none is open goes
// to the remainder, so that nothing is lost. Closes the ish file when the block ended.
void route_line(const LineView& line, int route, RunState& run, PassState& pass,
                TextWriter& remainder, IshOutput& ish) {
  if (route == kToRemainder) {
    remainder.write_line(line);
  } else if (route == kToBoth) {
    remainder.write_line(line);
    if (ish.is_open()) ish.write(line);
  } else {
    if (ish.is_open()) {
      ish.write(line);
    } else {
      remainder.write_line(line);
    }
    if (run.block_mode == 0) {
      ish.close();
      if (pass.multi_volume != 0) pass.vol_ext = {'.', 'i', '0', '1', '\0'};
    }
  }
}

// Runs the stages on the pair (`prev_line`, `line_buf`) and writes out `prev_line`.
void decide_line(const LineView& prev, RunState& run, PassState& pass, TextWriter& remainder,
                 IshOutput& ish, Console& console) {
  pass.lines.advance(pass.line_buf);
  int kind = kNoHeader;
  if (may_be_header(prev, pass.line_buf)) kind = recognise_header(prev, pass.line_buf, run, pass);
  if (kind != kNoHeader) open_ish_file(prev, pass, ish, console);
  if (kind != kNoHeader || pass.multi_volume == 1)
    report_line_count(prev, kind != kNoHeader, pass, console);
  if (kind != kNoHeader) pass.ish_history.warn_held(console);
  pass.route = kToRemainder;
  if (run.block_mode != 0) {
    VolumeMark mark;
    pass.route = classify_block_line(prev, pass.count_width, run.block_mode, &mark);
    if (mark.found) pass.volumes.record(prev, mark);
  }
  route_line(prev, pass.route, run, pass, remainder, ish);
}

// The ish files of a pass over the real file system, never the target or the remainder.
// The last answer is remembered until the next open: the pass asks about a name two or
// three times before it creates it, and each question could be a system call.
class PlatformIshStore : public IshFileStore {
 public:
  PlatformIshStore(Platform& platform, std::string target, std::string remainder)
      : platform_(platform), target_(std::move(target)), remainder_(std::move(remainder)) {}
  bool exists(const std::string& name) override {
    if (name != asked_) {
      exists_ = platform_.exists(name);
      asked_ = name;
    }
    return exists_;
  }
  bool is_protected(const std::string& name) override {
    // The target and the remainder exist, so a name that does not is neither.
    return exists(name) &&
           (platform_.same_file(name, target_) || platform_.same_file(name, remainder_));
  }
  std::unique_ptr<ByteSink> open(const std::string& name, bool append, OsError* error) override {
    asked_.clear();
    // Lines written to a device such as CON or NUL would be in no file at all: a name known
    // to be one is not even opened, and any other must open as a file on disk.
    if (platform_.is_device_name(name)) {
      *error = OsError{ErrorKind::kOther, "it names a device"};
      return nullptr;
    }
    if (platform_.name_offset(name) != 0) {
      // A character's byte that this system reads as a directory separator.
      *error = OsError{ErrorKind::kOther, "it names a file in another directory"};
      return nullptr;
    }
    return platform_.open_disk_file(name, append ? OpenMode::kAppend : OpenMode::kTruncate, error);
  }
  bool mark_unfinished(const std::string& name) override {
    return platform_.remove_if_interrupted(name);
  }
  void mark_finished(const std::string& name) override { platform_.keep_if_interrupted(name); }
  std::optional<std::string> utf8_name_from_log(std::string_view name) override {
    return platform_.utf8_name_from_log(name);
  }

 private:
  Platform& platform_;
  std::string target_;
  std::string remainder_;
  std::string asked_;    // the last name asked about, if nothing was opened since
  bool exists_ = false;  // whether it exists
};

// Ish files in a map, for tests and the in-memory entry point.
class MemoryIshStore : public IshFileStore {
 public:
  explicit MemoryIshStore(MemoryFiles& files) : files_(files) {}
  bool exists(const std::string& name) override {
    for (const auto& [existing, bytes] : files_.files)
      if (equal_folded(existing, name)) return true;
    for (const std::string& existing : files_.taken)
      if (equal_folded(existing, name)) return true;
    return false;
  }
  bool is_protected(const std::string& name) override {
    for (const std::string& kept : files_.protected_names)
      if (equal_folded(kept, name)) return true;
    return false;
  }
  std::unique_ptr<ByteSink> open(const std::string& name, bool append, OsError* error) override {
    for (const std::string& existing : files_.taken) {
      if (equal_folded(existing, name)) {
        *error = OsError{ErrorKind::kIsDirectory, "Is a directory"};
        return nullptr;
      }
    }
    std::string& bytes = files_.files[name];
    if (!append) bytes.clear();
    return std::make_unique<StringSink>(&bytes);
  }

 private:
  MemoryFiles& files_;
};

}  // namespace

PassResult run_pass(LineReader& input, TextWriter& remainder, IshFileStore& store, RunState& run,
                    Console& console, WriteBehind* behind) {
  PassState pass;
  IshOutput ish(store, console, behind);
  run.ch = 0;
  run.prev_line.clear();
  console.write("\n");
  bool any_line = false;
  while (input.next(&pass.line_buf)) {
    any_line = true;
    decide_line(input.previous(), run, pass, remainder, ish, console);
  }
  if (any_line) {
    LineView last = input.last();
    run.prev_line.assign(last);
    if (last.begins_with("---") && ish.is_open()) {
      ish.write(last);
    } else {
      remainder.write_line(last);
    }
  }
  report_unfinished(input.last(), run, pass, ish, console);
  remainder.write_raw(kCtrlZ);
  PassResult result;
  // A log joined from several captures holds text after its first Ctrl-Z: the reading rule
  // ends the text there, but the bytes are kept, after the remainder's own Ctrl-Z.
  result.bytes_after_end_mark = input.copy_after_end_mark(remainder);
  result.remainder_written = remainder.close();
  ish.close();
  result.ish_count = pass.ish_count;
  result.input_complete = !input.read_failed();
  result.ish_created = ish.all_created();
  result.ish_written = ish.all_written();
  return result;
}

RemainderChoice choose_remainder_output(const std::vector<std::string>& args, int exec_flag) {
  if (args.size() == 3 && exec_flag == 0 && args[2] != " ") return RemainderChoice::kSecondName;
  if (args.size() == 4 && args[2] != " ") return RemainderChoice::kSecondName;
  return RemainderChoice::kWorkFile;
}

namespace {

// Opens the work file, refusing when one is there already or when it is the target.
std::unique_ptr<ByteSink> open_work_file(Platform& platform, const std::string& target,
                                         ExtractOutcome* outcome) {
  outcome->remainder_name = kWorkFile;
  if (platform.same_file(kWorkFile, target)) {
    outcome->refusal = Refusal::kOutputIsTarget;
    return nullptr;
  }
  if (platform.exists(kWorkFile)) {
    outcome->refusal = Refusal::kWorkFileExists;
    return nullptr;
  }
  OsError error;
  // Made and marked with interruptions held back: an interruption in between would leave
  // it, and marking it first could remove a work file that is not this run's.
  platform.hold_interruptions();
  std::unique_ptr<ByteSink> sink = platform.open_write(kWorkFile, OpenMode::kExclusive, &error);
  if (sink) platform.remove_if_interrupted(kWorkFile);
  platform.release_interruptions();
  if (!sink) {
    outcome->refusal =
        error.kind == ErrorKind::kExists ? Refusal::kWorkFileExists : Refusal::kWorkFileFailed;
    outcome->open_error = error;
    return nullptr;
  }
  outcome->created_work_file = true;
  return sink;
}

// Opens the remainder output the command line asks for, falling back to the work file.
std::unique_ptr<ByteSink> open_remainder(Platform& platform, const std::vector<std::string>& args,
                                         int exec_flag, ExtractOutcome* outcome) {
  const std::string& target = args[1];
  if (choose_remainder_output(args, exec_flag) == RemainderChoice::kSecondName) {
    const std::string& second = args[2];
    outcome->remainder_name = second;
    outcome->second_name = second;
    if (platform.same_file(second, target)) {
      outcome->refusal = Refusal::kOutputIsTarget;
      return nullptr;
    }
    // A file this run creates is unfinished until the pass ends, and is marked before it is
    // made; one that was there is the user's, emptied at their request, and stays.
    bool existed = platform.kind_of(second) != FileKind::kMissing;
    if (!existed) outcome->created_second_name = platform.remove_if_interrupted(second);
    if (auto sink = platform.open_write(second, OpenMode::kTruncate, &outcome->second_name_error))
      return sink;
    if (outcome->created_second_name) platform.keep_if_interrupted(second);
    outcome->created_second_name = false;
    outcome->second_name_failed = true;
  }
  return open_work_file(platform, target, outcome);
}

}  // namespace

ExtractOutcome extract_blocks(Platform& platform, ByteSource& target,
                              const std::vector<std::string>& args, RunState& run,
                              Console& console) {
  ExtractOutcome outcome;
  std::unique_ptr<ByteSink> sink = open_remainder(platform, args, run.exec_flag, &outcome);
  if (!sink) return outcome;
  // The outputs are written by a thread of their own while the pass reads and decides.
  WriteBehind behind(kBlock);
  TextWriter remainder(std::move(sink), behind);
  PlatformIshStore store(platform, args[1], outcome.remainder_name);
  LineReader input(target);
  outcome.result = run_pass(input, remainder, store, run, console, &behind);
  if (!outcome.result.remainder_written) outcome.open_error = remainder.error();
  if (!outcome.result.input_complete) outcome.read_error = input.error();
  return outcome;
}

PassResult extract_blocks_in_memory(std::string_view input, RunState& run, MemoryFiles& files,
                                    std::string* remainder, std::string* console,
                                    std::string* diagnostics) {
  MemorySource source(input);
  LineReader reader(source);
  TextWriter writer(std::make_unique<StringSink>(remainder));
  MemoryIshStore store(files);
  StringConsoleSink console_sink(console);
  std::unique_ptr<StringSink> diagnostics_sink;
  if (diagnostics) diagnostics_sink = std::make_unique<StringSink>(diagnostics);
  Console out(console_sink, diagnostics_sink.get());
  return run_pass(reader, writer, store, run, out);
}

}  // namespace peltrak
