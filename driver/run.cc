// The run; see run.h.
//
// A run completes, or leaves every file as it was. It has one commit step: after the pass
// and every write have succeeded, with interruptions held back, it puts the new texts of
// files that existed in place (each was written under a private name beside its file),
// then replaces the target, or leaves the remainder in the second-name file. Before the
// commit, any failure (a read, write or close that fails, a target that changed while it
// was read) or interruption removes every file this run created, which the run keeps in
// its own list, and says so: the run can be repeated. After the commit nothing is
// removed. A failure inside the commit stops it and names what was put in place and what
// was not. An ish file that could not be created at all is no such failure: its block
// stayed in the remainder, the run goes on to its commit, and ends with a failure status.
// Standard output gets the console texts of the run; every reason, warning and refusal
// goes to standard error as one line.
#include "driver/run.h"

#include <memory>
#include <optional>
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
#include "platform/created_files.h"
#include "platform/new_texts.h"
#include "platform/write_behind.h"

namespace peltrak {

namespace {

// The name that stands for standard input as the target.
constexpr char kStandardInput[] = "-";

// What a run keeps of its own files until the commit.
struct RunFiles {
  CreatedFiles& created;
  NewTexts& new_texts;
};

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
    case Refusal::kSecondNameFailed:
      console.warn("I could not open [%s] for writing (%s); nothing was read or changed",
                   output.name.c_str(), output.open_error.message.c_str());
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

// Reports what kept the pass from completing; true when it completed.
bool report_pass_failures(const Options& options, const RemainderOutput& output,
                          const PassOutcome& outcome, Console& console) {
  const PassResult& result = outcome.result;
  if (!result.input_complete)
    console.warn("I could not read [%s] to its end (%s)", options.target.c_str(),
                 outcome.read_error.message.c_str());
  if (!result.remainder_written)
    console.warn("I could not write the remainder to %s completely (%s)", output.name.c_str(),
                 outcome.write_error.message.c_str());
  if (!result.ish_written) console.warn("not every ish file could be written completely");
  return result.input_complete && result.remainder_written && result.ish_written;
}

// Removes every file this run created; false, after naming each that stays, when some
// could not be removed.
bool remove_created_files(RunFiles files, Platform& platform, Console& console) {
  bool all_removed = true;
  for (const std::string& name : files.created.names()) {
    OsError error = platform.remove_file(name);
    if (!error.failed() || error.kind == ErrorKind::kNotFound) continue;
    console.warn("I could not remove [%s], which this run made (%s); remove it before the next run",
                 name.c_str(), error.message.c_str());
    all_removed = false;
  }
  files.created.clear();
  return all_removed;
}

// Ends a run that did not reach its commit: removes what it made and says so. `why` opens
// the closing line ("interrupted by SIGINT; " or nothing).
void abandon_run(RunFiles files, Platform& platform, Console& console, const std::string& why) {
  if (remove_created_files(files, platform, console)) {
    console.warn(
        "%snothing was changed: the files this run made are removed, every other file is as"
        " it was, and the run can be repeated",
        why.c_str());
  } else {
    console.warn("%severy file that was here before the run is as it was", why.c_str());
  }
}

// The status of an interrupted run, after abandoning it.
ExitStatus abandon_interrupted(const Interruption& interruption, RunFiles files, Platform& platform,
                               Console& console) {
  abandon_run(files, platform, console, "interrupted by " + interruption.name + "; ");
  return interrupted_status(interruption.signal);
}

// Removes the work file this run created; false, with the reason, when that fails, since a
// work file left behind stops the next run.
bool discard_work_file(RunFiles files, Platform& platform, Console& console) {
  OsError error = platform.remove_file(kWorkFile);
  files.created.drop(kWorkFile);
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
    if (platform.interruption().came()) return nullptr;  // the open of a pipe was interrupted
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
  if (options.keep_target && !options.second_name)
    console.warn(
        "the remainder is in %s: with an option as the second argument, [%s] is not"
        " replaced and no second file is used",
        kWorkFile, options.target.c_str());
}

// True when the target, a file read as a file, is no longer what it was at its opening: its
// identity, size or time of change differ. A program that appends to the log meanwhile would
// otherwise lose its lines to the backup.
bool target_changed(Platform& platform, const std::string& target,
                    const std::optional<FileStamp>& at_opening, Console& console) {
  if (!at_opening) return false;
  Result<FileStamp> now = platform.stamp_of(target);
  if (now.ok() && now.value().unchanged_in(*at_opening)) return false;
  console.warn(
      "[%s] changed while it was read; nothing was replaced; run me again when it is complete",
      target.c_str());
  return true;
}

// `names` joined by ", "; "nothing" when there are none.
std::string listed(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list.empty() ? "nothing" : list;
}

// Names, after a failure inside the commit, what was put in place and what was not.
void report_commit_stopped(const std::vector<NewTexts::Staged>& staged, std::size_t in_place,
                           const std::string& log_state, Console& console) {
  std::vector<std::string> put, not_put;
  for (std::size_t i = 0; i < staged.size(); ++i)
    (i < in_place ? put : not_put).push_back(staged[i].name);
  if (!log_state.empty()) not_put.push_back(log_state);
  console.warn("the commit stopped: put in place: %s; not put in place: %s", listed(put).c_str(),
               listed(not_put).c_str());
}

// Puts the staged new texts in place, in order; how many were. Each is told on standard error.
std::size_t put_new_texts_in_place(RunFiles files, bool dry_run, Console& console) {
  const std::vector<NewTexts::Staged>& staged = files.new_texts.staged();
  for (std::size_t i = 0; i < staged.size(); ++i) {
    if (OsError error = files.new_texts.put_in_place(staged[i]); error.failed()) {
      console.warn("I could not put the new text of [%s] in place (%s)", staged[i].name.c_str(),
                   error.message.c_str());
      return i;
    }
    if (dry_run) {
      console.warn("dry run: %s would be replaced", staged[i].name.c_str());
    } else {
      console.warn("%s is replaced", staged[i].name.c_str());
    }
  }
  return staged.size();
}

// After a failure inside the commit, which its own message named: when nothing was put in
// place, the run is abandoned as before the commit; otherwise it stops, what was put in place
// stays, and the private names and the work file that were not are removed. A target whose
// name is missing (its first rename could not be undone) keeps the work file: that message
// says where the old text and the remainder are.
void settle_failed_commit(const Options& options, bool replace, std::size_t in_place,
                          RunFiles files, Platform& platform, Console& console) {
  const std::string& target = options.target;
  if (replace && platform.kind_of(target) == FileKind::kMissing) return;
  if (in_place == 0) {
    abandon_run(files, platform, console, "");
    return;
  }
  const std::vector<NewTexts::Staged>& staged = files.new_texts.staged();
  report_commit_stopped(staged, in_place, replace ? "[" + target + "] (unchanged)" : "", console);
  for (std::size_t i = in_place; i < staged.size(); ++i)
    (void)platform.remove_file(staged[i].private_name);
  if (replace) (void)platform.remove_file(kWorkFile);
}

// The commit: with interruptions held, the new texts of existing files, then the target's
// replacement when `replace`. Afterwards the run's files are the user's.
ExitStatus commit(const Options& options, bool replace, RunFiles files, Platform& platform,
                  Console& console) {
  platform.hold_interruptions();
  std::size_t in_place = put_new_texts_in_place(files, options.dry_run, console);
  bool done = in_place == files.new_texts.staged().size();
  std::string backup;
  if (done && replace) done = replace_target(platform, options.target, kWorkFile, console, &backup);
  if (!done) settle_failed_commit(options, replace, in_place, files, platform, console);
  files.created.clear();
  platform.release_interruptions();
  if (!done) return ExitStatus::kFailed;
  // A dry run lists its renames at the end, as what it would have done.
  if (!backup.empty() && !options.dry_run)
    console.warn("the old log is kept as %s", backup.c_str());
  return ExitStatus::kOk;
}

// Reports the pass's outcome, and commits the run or abandons it.
ExitStatus finish_pass(const Options& options, const RemainderOutput& output,
                       const PassOutcome& outcome, const std::optional<FileStamp>& at_opening,
                       RunState& state, RunFiles files, Platform& platform, Console& console) {
  const std::string& target = options.target;
  if (!state.found_header) {
    console.write(" I could not find ish_file. \n");
  } else {
    console.printf("\n I divided %d ish_file from target file. \n", outcome.result.ish_count);
  }
  if (Interruption interruption = platform.interruption(); interruption.came())
    return abandon_interrupted(interruption, files, platform, console);
  if (outcome.result.bytes_after_end_mark != 0)
    console.warn(
        "[%s] ends its text with a Ctrl-Z; the %llu bytes after it were kept in the"
        " remainder, not searched",
        target.c_str(), static_cast<unsigned long long>(outcome.result.bytes_after_end_mark));
  if (!report_pass_failures(options, output, outcome, console) ||
      target_changed(platform, target, at_opening, console)) {
    abandon_run(files, platform, console, "");
    return ExitStatus::kFailed;
  }
  // The last step before the commit: an interruption that came meanwhile is acted on now.
  if (Interruption interruption = platform.interruption(); interruption.came())
    return abandon_interrupted(interruption, files, platform, console);
  bool replace = !options.keep_target && state.found_header;
  if (!state.found_header && output.created_work_file &&
      !discard_work_file(files, platform, console))
    return ExitStatus::kFailed;
  ExitStatus status = commit(options, replace, files, platform, console);
  if (status != ExitStatus::kOk) return status;
  if (!replace && output.created_work_file && state.found_header)
    report_remainder_kept(options, console);
  // A block whose ish file could not be created stayed in the remainder: nothing is lost, but
  // the job is not done as asked.
  return outcome.result.ish_created ? ExitStatus::kOk : ExitStatus::kFailed;
}

// Runs the pass over `source` into `output`: the lines read from the target, the remainder
// written to the output and the ish files created beside it, never over either.
PassOutcome pass_over_target(ByteSource& source, bool is_stream, RemainderOutput& output,
                             const Options& options, RunState& state, RunFiles files,
                             Platform& platform, Console& console) {
  // The outputs are written by a thread of their own while the pass reads and decides.
  WriteBehind behind(kBlock, WriteBehind::start_for(!is_stream));
  TextWriter remainder(std::move(output.sink), behind);
  PlatformIshStore store(platform, options.target, output.name,
                         IshFilesOfRun{files.created, files.new_texts, console});
  LineReader input(source);
  PassOutcome outcome;
  outcome.result = extract_blocks(input, remainder, store, state, console, &behind);
  if (!outcome.result.remainder_written) outcome.write_error = remainder.error();
  if (!outcome.result.input_complete) outcome.read_error = input.error();
  return outcome;
}

// The target's stamp at its opening, when it is read as a file.
std::optional<FileStamp> stamp_at_opening(Platform& platform, const std::string& target,
                                          bool is_stream) {
  if (is_stream) return std::nullopt;
  Result<FileStamp> stamp = platform.stamp_of(target);
  if (!stamp.ok()) return std::nullopt;
  return stamp.value();
}

// Opens the target, runs the pass over it, and commits the run or abandons it.
ExitStatus process_target(const Options& options, RunState& state, RunFiles files,
                          Platform& platform, Console& console) {
  const std::string& target = options.target;
  bool is_stream = is_stream_target(platform, target);
  std::unique_ptr<ByteSource> source =
      open_target(platform, target, is_stream, !options.keep_target, console);
  if (!source) {
    if (Interruption interruption = platform.interruption(); interruption.came())
      return abandon_interrupted(interruption, files, platform, console);
    return ExitStatus::kFailed;
  }
  std::optional<FileStamp> at_opening = stamp_at_opening(platform, target, is_stream);
  console.printf("\n Target file : %s \n", target.c_str());
  RemainderOutput output = open_remainder(platform, options, {files.created, files.new_texts});
  if (output.refusal != Refusal::kNone) {
    source.reset();
    report_refusal(output, target, console);
    return ExitStatus::kFailed;
  }
  if (!output.in_place_why.empty())
    console.warn("[%s] is written in place: %s", output.name.c_str(), output.in_place_why.c_str());
  PassOutcome outcome =
      pass_over_target(*source, is_stream, output, options, state, files, platform, console);
  source.reset();
  return finish_pass(options, output, outcome, at_opening, state, files, platform, console);
}

// Ends a run interrupted after its commit: its files stay.
ExitStatus interrupted_after_commit(const Interruption& interruption, Console& console) {
  console.warn("interrupted by %s after the run was complete; its files stay",
               interruption.name.c_str());
  return interrupted_status(interruption.signal);
}

// The job the command line asks for, once it is read: the pass, the commit and the decoder
// step.
ExitStatus run_job(const Options& options, RunState& state, Platform& platform, Console& console) {
  CreatedFiles created;
  NewTexts new_texts(platform, created, options.dry_run);
  platform.handle_interruptions(&created);
  // The list goes with this call: no handler may reach it after.
  struct Forget {
    Platform& platform;
    ~Forget() { platform.handle_interruptions(nullptr); }
  } forget{platform};
  ExitStatus status = process_target(options, state, {created, new_texts}, platform, console);
  if (static_cast<int>(status) > static_cast<int>(ExitStatus::kInterrupted)) return status;
  if (Interruption interruption = platform.interruption(); interruption.came())
    return interrupted_after_commit(interruption, console);
  if (options.exec_flag == ExecFlag::kDecoder &&
      !run_decoder(platform, console, state.found_header))
    status = ExitStatus::kFailed;
  if (Interruption interruption = platform.interruption(); interruption.came())
    return interrupted_after_commit(interruption, console);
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
