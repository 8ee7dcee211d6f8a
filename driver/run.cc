// The run; see run.h.
//
// The target is replaced only when it is a regular file, its text was read to the end
// and every output was written completely; otherwise the target stays as it was, the
// work file this run created is removed, and the run ends with a failure status. An
// ish file that could not be created is no such failure for the target: its block
// stayed in the remainder, which replaces the target as usual. Standard output gets
// the console texts of the run; every reason, warning and refusal goes to standard
// error as one line.
#include "driver/run.h"

#include <memory>
#include <string>

#include "driver/decoder.h"
#include "driver/dry_run.h"
#include "driver/options.h"
#include "driver/remainder_output.h"
#include "driver/replace_target.h"
#include "driver/usage.h"
#include "extractor/extract_blocks.h"
#include "extractor/platform_ish_store.h"
#include "platform/console.h"
#include "platform/write_behind.h"

namespace peltrak {

namespace {

// The name that stands for standard input as the target.
constexpr char kStandardInput[] = "-";

// Explains why the pass did not run.
void report_refusal(const RemainderOutput& output, const std::string& target, Console& console) {
  switch (output.refusal) {
    case Refusal::kOutputIsTarget:
      console.warn("I will not write the remainder to [%s]: it is the target file itself",
                   output.name.c_str());
      break;
    case Refusal::kWorkFileExists:
      console.warn(
          "%s is already here and may hold the remainder of an earlier run; move it"
          " away, then run me again ([%s] is unchanged)",
          kWorkFile, target.c_str());
      break;
    case Refusal::kWorkFileFailed:
      console.warn("I could not create the work file %s (%s); [%s] is unchanged", kWorkFile,
                   output.open_error.message.c_str(), target.c_str());
      break;
    case Refusal::kNone:
      break;
  }
}

// What the pass over the target left behind, beside the output it wrote the remainder to.
struct PassOutcome {
  PassResult result;
  OsError write_error;  // why the remainder could not be written completely
  OsError read_error;   // why the target could not be read to its end
};

// Reports what kept the pass from completing; true when it completed. `work_file_kept` tells
// whether the work file stays after the run, so the user learns where a fallback remainder is.
bool report_pass_failures(const Options& options, const RemainderOutput& output,
                          const PassOutcome& outcome, bool work_file_kept, Console& console) {
  const PassResult& result = outcome.result;
  if (output.second_name_failed) {
    console.warn("I could not open [%s] for writing (%s)", options.second_name->c_str(),
                 output.second_name_error.message.c_str());
    if (work_file_kept && result.remainder_written)
      console.warn("the remainder is in %s", kWorkFile);
  }
  if (!result.input_complete)
    console.warn("I could not read [%s] to its end (%s)", options.target.c_str(),
                 outcome.read_error.message.c_str());
  if (!result.remainder_written)
    console.warn("I could not write the remainder to %s completely (%s)", output.name.c_str(),
                 outcome.write_error.message.c_str());
  if (!result.ish_written) console.warn("not every ish file could be written completely");
  return !output.second_name_failed && result.input_complete && result.remainder_written &&
         result.ish_written;
}

// Removes the work file this run created; false, with the reason, when that fails, since a
// work file left behind stops the next run.
bool discard_work_file(Platform& platform, Console& console) {
  OsError error = platform.remove_file(kWorkFile);
  platform.keep_if_interrupted(kWorkFile);
  if (!error.failed()) return true;
  console.warn("I could not remove the work file %s (%s); move it away before the next run",
               kWorkFile, error.message.c_str());
  return false;
}

// True when the target is read as a stream: standard input, a pipe, a device, a socket.
bool is_stream_target(Platform& platform, const std::string& target) {
  return target == kStandardInput || platform.kind_of(target) == FileKind::kOther;
}

// Opens the target for reading: standard input for "-", else the named file. Refuses, before
// a byte is read, a stream target when the remainder is to replace it: its backup would hold
// nothing, or the rename would move a device or a pipe.
std::unique_ptr<ByteSource> open_target(Platform& platform, const std::string& target,
                                        bool is_stream, bool replace_wanted, Console& console) {
  if (is_stream && replace_wanted) {
    console.warn(
        "[%s] is not a regular file, so I can not replace it; name a second file for"
        " the remainder (peltrak %s OUT.TXT)",
        target.c_str(), target.c_str());
    return nullptr;
  }
  if (target == kStandardInput) return platform.open_standard_input();
  Result<std::unique_ptr<ByteSource>> source = platform.open_read(target);
  if (!source.ok()) {
    console.printf("\n Sorry! I can not find [%s] \n", target.c_str());
    console.warn("[%s]: %s", target.c_str(), source.error().message.c_str());
    return nullptr;
  }
  // The outputs are no more open to others than the log they come from.
  if (!is_stream) platform.limit_new_files_to(target);
  return std::move(source.value());
}

// Says where the remainder went when an option second kept the target from being replaced
// although a third argument was given.
void report_remainder_kept(const Options& options, Console& console) {
  if (options.ch2 && !options.second_name)
    console.warn(
        "the remainder is in %s: with an option as the second argument, [%s] is not"
        " replaced and no second file is used",
        kWorkFile, options.target.c_str());
}

// Reports the pass's outcome and replaces the target when that applies.
ExitStatus finish_pass(const Options& options, const RemainderOutput& output,
                       const PassOutcome& outcome, RunState& state, Platform& platform,
                       Console& console) {
  const std::string& target = options.target;
  if (output.created_second_name) platform.keep_if_interrupted(*options.second_name);
  bool keep_work_file = output.created_work_file;
  bool removed = true;
  if (!state.ch) {
    console.write(" I could not find ish_file. \n");
    if (output.created_work_file) removed = discard_work_file(platform, console);
    keep_work_file = false;
  } else {
    console.printf("\n I divided %d ish_file from target file. \n", outcome.result.ish_count);
  }
  if (outcome.result.bytes_after_end_mark != 0)
    console.warn(
        "[%s] ends its text with a Ctrl-Z; the %llu bytes after it were kept in the"
        " remainder, not searched",
        target.c_str(), static_cast<unsigned long long>(outcome.result.bytes_after_end_mark));
  bool complete = report_pass_failures(options, output, outcome, keep_work_file, console);
  bool replace = !options.ch2 && state.ch;
  if (!complete) {
    if (replace && keep_work_file && discard_work_file(platform, console))
      console.warn("[%s] is unchanged", target.c_str());
    return ExitStatus::kFailed;
  }
  if (!removed) return ExitStatus::kFailed;
  std::string backup;
  if (replace && !replace_target(platform, target, kWorkFile, console, &backup))
    return ExitStatus::kFailed;
  // A dry run lists its renames at the end, as what it would have done.
  if (!backup.empty() && !options.dry_run)
    console.warn("the old log is kept as %s", backup.c_str());
  if (!replace && keep_work_file) {
    platform.keep_if_interrupted(kWorkFile);
    report_remainder_kept(options, console);
  }
  // A block whose ish file could not be created stayed in the remainder: nothing is lost, but
  // the job is not done as asked.
  return outcome.result.ish_created ? ExitStatus::kOk : ExitStatus::kFailed;
}

// Runs the pass over `source` into `output`: the lines read from the target, the remainder
// written to the output and the ish files created beside it, never over either.
PassOutcome pass_over_target(ByteSource& source, bool is_stream, RemainderOutput& output,
                             const Options& options, RunState& state, Platform& platform,
                             Console& console) {
  // The outputs are written by a thread of their own while the pass reads and decides.
  WriteBehind behind(kBlock, WriteBehind::start_for(!is_stream));
  TextWriter remainder(std::move(output.sink), behind);
  PlatformIshStore store(platform, options.target, output.name);
  LineReader input(source);
  PassOutcome outcome;
  outcome.result = extract_blocks(input, remainder, store, state, console, &behind);
  if (!outcome.result.remainder_written) outcome.write_error = remainder.error();
  if (!outcome.result.input_complete) outcome.read_error = input.error();
  return outcome;
}

// Opens the target, runs the pass over it and replaces it when that applies.
ExitStatus process_target(const Options& options, RunState& state, Platform& platform,
                          Console& console) {
  const std::string& target = options.target;
  bool is_stream = is_stream_target(platform, target);
  std::unique_ptr<ByteSource> source =
      open_target(platform, target, is_stream, !options.ch2, console);
  if (!source) return ExitStatus::kFailed;
  console.printf("\n Target file : %s \n", target.c_str());
  RemainderOutput output = open_remainder(platform, options);
  if (output.refusal != Refusal::kNone) {
    source.reset();
    report_refusal(output, target, console);
    return ExitStatus::kFailed;
  }
  PassOutcome outcome =
      pass_over_target(*source, is_stream, output, options, state, platform, console);
  source.reset();
  return finish_pass(options, output, outcome, state, platform, console);
}

// The job the command line asks for, once it is read: the pass, the replacement and the
// decoder step.
ExitStatus run_job(const Options& options, RunState& state, Platform& platform, Console& console) {
  platform.handle_interruptions();
  ExitStatus status = process_target(options, state, platform, console);
  if (options.exec_flag == ExecFlag::kDecoder && !run_decoder(platform, console, state.ch))
    status = ExitStatus::kFailed;
  return status;
}

// Refuses a command line with more arguments than a run takes, naming those past the last
// one it could read.
void refuse_extra_arguments(const std::vector<std::string>& args, Console& console) {
  std::string extra;
  for (std::size_t i = kMostArguments + 1; i < args.size(); ++i) {
    if (!extra.empty()) extra += ' ';
    extra += '[' + args[i] + ']';
  }
  console.warn("too many arguments: %s; the form is peltrak FILE [FILE2] [OPTION]", extra.c_str());
}

// Refuses an argument that the system's code page can not hold: its name in that code page
// names another file, or none. The name is shown as typed where standard error can show it.
void refuse_unheld_argument(const UnheldArgument& unheld, Platform& platform) {
  auto message = [&unheld](const std::string& name) {
    return "peltrak: [" + name + "] holds characters that code page " +
           std::to_string(unheld.code_page) +
           " can not hold; rename it, or run Peltrak where that code page is set\n";
  };
  (void)platform.warn_as_typed(message(unheld.shown), message(unheld.typed));
}

}  // namespace

ExitStatus run(CommandLine command_line, Platform& platform) {
  if (!command_line.unheld) return run(std::move(command_line.args), platform);
  {
    Console console(platform.console(), &platform.diagnostics());
    print_banner(console);
  }
  refuse_unheld_argument(*command_line.unheld, platform);
  return ExitStatus::kFailed;
}

ExitStatus run(std::vector<std::string> args, Platform& platform) {
  Console console(platform.console(), &platform.diagnostics());
  const bool dry_run = take_dry_run_options(args);
  if (asks_for_version(args)) {
    print_version(console);
    return ExitStatus::kOk;
  }
  print_banner(console);
  if (asks_for_usage(args)) {
    print_usage(console);
    return ExitStatus::kUsage;
  }
  if (has_too_many_arguments(args)) {
    refuse_extra_arguments(args, console);
    return ExitStatus::kFailed;
  }
  const Options options = parse_options(args, dry_run, console);
  RunState state;
  if (!options.dry_run) return run_job(options, state, platform, console);
  DryRunPlatform plan(platform);
  ExitStatus status = run_job(options, state, plan, console);
  plan.report(console);
  return status;
}

}  // namespace peltrak
