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
// Running out of memory is such a failure too: before the commit the run is abandoned
// ("out of memory; nothing was changed ..."); inside it each step that ran out fails with
// "out of memory" as its reason, and the commit's own report follows.
// Standard output gets the console texts of the run; every reason, warning and refusal
// goes to standard error as one line. Each step returns its outcome and says nothing of it
// itself: outcomes.h turns the outcome into the messages about it and the exit status.
#include "driver/run.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/decoder.h"
#include "driver/dry_run.h"
#include "driver/options.h"
#include "driver/outcomes.h"
#include "driver/recovery.h"
#include "driver/remainder_output.h"
#include "driver/replace_target.h"
#include "driver/usage.h"
#include "extractor/extract_blocks.h"
#include "driver/platform_ish_store.h"
#include "staging/created_files.h"
#include "staging/journal.h"
#include "staging/new_texts.h"
#include "text/console.h"
#include "write_pool/write_pool.h"

namespace peltrak {

namespace {

// The name that stands for standard input as the target.
constexpr char kStandardInput[] = "-";

// The fewest threads that put the new texts in place at the commit, when files are written
// on writers of their own: each rename mostly waits for the file system, and on a rerun of
// 100,000 files eight of them took a quarter less time than four, four a quarter less than two.
constexpr std::size_t kCommitThreads = 8;

// Whether the commit has begun: a run that runs out of memory is abandoned only before.
enum class CommitStage : char { kNotBegun, kBegun };

// What a run keeps of its own files until the commit, and how far it came.
struct RunFiles {
  CreatedFiles& created;
  NewTexts& new_texts;
  Journal& journal;
  CommitStage& stage;
};

// What becomes of the remainder of a pass that completed.
enum class RemainderFate {
  kReplacesTarget,   // blocks were found and no second name given: it replaces the target
  kInSecondName,     // it stays in the second-name file
  kStaysInWorkFile,  // blocks were found, but an option as the second argument keeps the
                     // target: it stays in the work file
  kWorkFileRemoved,  // no block was found: the work file, not wanted, is removed
  kTargetIsPosting,  // every block's ish file would be the target itself, which is to be
                     // replaced: nothing was taken out, and the work file is removed
};

// Removes every file this run created; those that stay, each with the reason.
std::vector<FileLeft> remove_created_files(RunFiles files, Platform& platform) {
  std::vector<FileLeft> left;
  for (const std::string& name : files.created.names()) {
    OsError error = platform.remove_file(name);
    if (!error.failed() || error.kind == ErrorKind::kNotFound) continue;
    left.push_back({name, std::move(error)});
  }
  files.created.clear();
  return left;
}

// Ends a run that did not reach its commit, because of `interruption` or, when none came, of
// a failure: removes what it made and says so.
ExitStatus abandon_run(RunFiles files, Platform& platform, Console& console,
                       const Interruption& interruption = {}) {
  return report_abandoned(remove_created_files(files, platform), interruption, console);
}

// Removes the work file this run created, which is no longer wanted.
ExitStatus discard_work_file(RunFiles files, Platform& platform, Console& console) {
  OsError error = platform.remove_file(kWorkFile);
  files.created.drop(kWorkFile);
  return report_work_file_discarded(error, console);
}

// True when the target is read as a stream: standard input, a pipe, a device, a socket.
bool is_stream_target(Platform& platform, const std::string& target) {
  return target == kStandardInput || platform.kind_of(target) == FileKind::kOther;
}

// Opens the target for reading: standard input for "-", else the named file. Refuses, before
// a byte is read, a stream target when the remainder is to replace it: its backup would hold
// nothing, or the rename would move a device or a pipe; and so a read-only file, which its
// owner meant to stay as it is.
TargetOpening open_target(Platform& platform, const std::string& target, bool is_stream,
                          bool replace_wanted) {
  TargetOpening opening;
  if (is_stream && replace_wanted) {
    opening.kind = TargetOpening::Kind::kNotReplaceable;
    return opening;
  }
  if (replace_wanted && platform.is_read_only(target)) {
    opening.kind = TargetOpening::Kind::kReadOnly;
    return opening;
  }
  if (target == kStandardInput) {
    opening.source = platform.open_standard_input();
    return opening;
  }
  Result<std::unique_ptr<ByteSource>> source = platform.open_read(target);
  if (!source.ok()) {
    // The open of a pipe may have been interrupted: that is no missing file.
    opening.kind = platform.interruption().came() ? TargetOpening::Kind::kInterrupted
                                                  : TargetOpening::Kind::kNotFound;
    opening.error = source.error();
    return opening;
  }
  // The outputs are no more open to others than the log they come from.
  if (!is_stream) platform.limit_new_files_to(target);
  opening.source = std::move(source.value());
  return opening;
}

// Whether the pass's output may be committed: it must be complete, and the target, a file
// read as a file, what it was at its opening (its identity, size and time of change). A
// program that appends to the log meanwhile would otherwise lose its lines to the backup.
PassVerdict judge_pass(const PassResult& result, Platform& platform, const std::string& target,
                       const std::optional<FileStamp>& at_opening) {
  if (!pass_completed(result)) return PassVerdict::kIncomplete;
  if (!at_opening) return PassVerdict::kComplete;
  Result<FileStamp> now = platform.stamp_of(target);
  if (now.ok() && now.value().unchanged_in(*at_opening)) return PassVerdict::kComplete;
  return PassVerdict::kTargetChanged;
}

// What becomes of the remainder of a pass that completed: the found flag, the second file
// name that keeps the target, the blocks that stayed in it and the work file's making decide it.
RemainderFate remainder_fate(const Options& options, const RemainderOutput& output,
                             const PassResult& result, const RunState& state) {
  if (!state.found_header)
    return output.created_work_file ? RemainderFate::kWorkFileRemoved
                                    : RemainderFate::kInSecondName;
  if (!options.keep_target && output.created_work_file && result.postings_in_target > 0 &&
      result.postings_in_target == result.ish_count)
    return RemainderFate::kTargetIsPosting;
  if (!options.keep_target) return RemainderFate::kReplacesTarget;
  return output.created_work_file ? RemainderFate::kStaysInWorkFile : RemainderFate::kInSecondName;
}

// How a staged text fared at the commit.
enum class PutState : char { kNotTried, kPut, kFailed };

// Puts staged texts in place, taking the next one in order, until none is left or one has
// failed anywhere; each put_in_place is independent of the others.
void put_in_turn(NewTexts& new_texts, std::vector<PutState>& states, std::atomic<std::size_t>& next,
                 std::atomic<bool>& failed, std::vector<OsError>& errors,
                 std::vector<NewTexts::PutFlaws>& flaws) {
  const NewTexts::StagedTexts& staged = new_texts.staged();
  while (!failed.load(std::memory_order_acquire)) {
    std::size_t i = next.fetch_add(1);
    if (i >= staged.size()) return;
    // On a helper thread an exception would end the program: running out of memory is this
    // text's failure.
    errors[i] = unless_out_of_memory([&] { return new_texts.put_in_place(staged[i], &flaws[i]); });
    states[i] = errors[i].failed() ? PutState::kFailed : PutState::kPut;
    if (errors[i].failed()) failed.store(true, std::memory_order_release);
  }
}

// Puts the staged new texts in place, on up to `threads` threads (this one among them), until
// one fails: none more is then begun, those under way finish. What counts as put in place is
// what was; the failure told is the first in the order of staged().
NewTextsPut put_new_texts_in_place(RunFiles files, std::size_t threads) {
  std::size_t count = files.new_texts.staged().size();
  std::vector<PutState> states(count, PutState::kNotTried);
  std::vector<OsError> errors(count);
  NewTextsPut put;
  put.flaws.resize(count);
  put.put.assign(count, false);  // made now: once a text is put in place, nothing may fail
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto put_some = [&] { put_in_turn(files.new_texts, states, next, failed, errors, put.flaws); };
  std::vector<std::thread> helpers;
  helpers.reserve(std::min(threads, count));
  files.stage = CommitStage::kBegun;
  try {
    for (std::size_t i = 1; i < threads && i < count; ++i) helpers.emplace_back(put_some);
  } catch (const std::system_error&) {
    // Fewer threads when the system or the memory gives no more: this one puts the rest in place.
  } catch (const std::bad_alloc&) {
  }
  put_some();
  for (std::thread& helper : helpers) helper.join();
  for (std::size_t i = 0; i < count; ++i) {
    put.put[i] = states[i] == PutState::kPut;
    put.in_place += put.put[i] ? 1 : 0;
    if (states[i] == PutState::kFailed && !put.error.failed()) {
      put.failed = i;
      put.error = std::move(errors[i]);
    }
  }
  return put;
}

// After a failure inside the commit, which was told: when nothing was put in place, the run is
// abandoned as before the commit; otherwise it stops, what was put in place stays, and the
// private names and the work file that were not are removed. A target whose name is missing
// (its first rename could not be undone) keeps the work file: that message says where the old
// text and the remainder are.
void settle_failed_commit(const Options& options, bool replace, const NewTextsPut& put,
                          RunFiles files, Platform& platform, Console& console) {
  const std::string& target = options.target;
  FileKind target_kind = replace ? platform.kind_of(target) : FileKind::kRegular;
  if (target_kind == FileKind::kMissing || target_kind == FileKind::kUnknown) return;
  const NewTexts::StagedTexts& staged = files.new_texts.staged();
  // A discarded text changed nothing of the user's.
  bool any_put = false;
  for (std::size_t i = 0; i < staged.size(); ++i)
    any_put = any_put || (put.put[i] && staged[i].fate != NewTexts::Fate::kDiscard);
  if (!any_put) {
    // A file whose old text could not take its name back is no longer as it was: its name
    // is missing, and the commit's message has said where its old text is.
    std::vector<std::string> lost;
    for (std::size_t i = 0; i < staged.size(); ++i)
      if (staged[i].private_name != staged[i].name &&
          platform.kind_of(staged[i].name) == FileKind::kMissing)
        lost.push_back(staged[i].name);
    if (lost.empty()) {
      (void)abandon_run(files, platform, console);
    } else {
      report_abandoned_with_names_lost(remove_created_files(files, platform), lost, console);
    }
    return;
  }
  report_commit_stopped(staged, put.put, replace ? "[" + target + "] (unchanged)" : "", console);
  std::vector<FileLeft> left;
  auto remove = [&](const std::string& name) {
    if (OsError error = platform.remove_file(name); error.failed() && error.kind != ErrorKind::kNotFound)
      left.push_back({name, std::move(error)});
  };
  for (std::size_t i = 0; i < staged.size(); ++i)
    if (!put.put[i] && !staged[i].private_name.empty()) remove(staged[i].private_name);
  if (replace) remove(kWorkFile);
  report_files_left(left, console);
}

// The renames the commit is about to make, as the journal records them: each new text's
// private file to its name (a kept file's to its other name), then the work file to the
// target and the target to its backup.
std::vector<CommitStep> commit_steps(const Options& options, bool replace, RunFiles files,
                                     Platform& platform) {
  std::vector<CommitStep> steps;
  for (const NewTexts::Staged& staged : files.new_texts.staged()) {
    if (staged.fate == NewTexts::Fate::kDiscard) continue;  // removed: it changes no file
    steps.push_back({StepKind::kNewText, staged.private_name, staged.put_as(), std::nullopt});
  }
  if (!replace) return steps;
  Result<FileStamp> log = platform.stamp_of(options.target);
  std::optional<std::string> backup = choose_backup_name(platform, options.target);
  if (log.ok() && backup)
    steps.push_back({StepKind::kBackup, options.target, *backup,
                     FileIdentity{log.value().device, log.value().file}});
  steps.push_back({StepKind::kRemainder, kWorkFile, options.target, std::nullopt});
  return steps;
}

// The target's replacement; one that ran out of memory before its first rename replaced
// nothing, and fails with that reason.
ReplaceOutcome replace_or_keep_target(Platform& platform, const std::string& target) {
  try {
    return replace_target(platform, target, kWorkFile);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  ReplaceOutcome kept(ReplaceOutcome::Kind::kNotPutInPlace, target, kWorkFile);
  kept.error = out_of_memory();
  return kept;
}

// The commit: with interruptions held, the new texts of existing files, then the target's
// replacement when `replace`. Afterwards the run's files are the user's. It begins once the
// journal has recorded that it does; when it can not, the run is abandoned.
ExitStatus commit(const Options& options, bool replace, RunFiles files, Platform& platform,
                  Console& console) {
  platform.hold_interruptions();
  // Released however the commit ends, an exception passing too.
  struct Release {
    Platform& platform;
    ~Release() { platform.release_interruptions(); }
  } release{platform};
  if (!options.dry_run) {
    OsError unrecorded =
        files.journal.commit_begins(commit_steps(options, replace, files, platform));
    if (unrecorded.failed()) {
      console.warn("the journal %s could not record the commit (%s)", kJournalName,
                   unrecorded.message.c_str());
      return abandon_run(files, platform, console);
    }
  }
  CommitOutcome outcome;
  // The new texts are put in place on as many threads as the files were written on, at least
  // kCommitThreads. A dry run only counts, on this thread.
  std::size_t threads = options.dry_run || WritePool::default_writers() == 0
                            ? 1
                            : std::max(WritePool::default_writers(), kCommitThreads);
  outcome.new_texts = put_new_texts_in_place(files, threads);
  bool all_put = outcome.new_texts.in_place == files.new_texts.staged().size();
  if (all_put && replace) outcome.replaced = replace_or_keep_target(platform, options.target);
  report_commit(outcome, files.new_texts.staged(), options.dry_run, console);
  if (!outcome.done())
    settle_failed_commit(options, replace, outcome.new_texts, files, platform, console);
  files.created.clear();
  return report_commit_done(outcome, options.dry_run, console);
}

// Commits the remainder of a pass that completed as `fate` says, with the files of the run.
ExitStatus commit_remainder(RemainderFate fate, const PassResult& result, const Options& options,
                            RunFiles files, Platform& platform, Console& console) {
  bool unwanted =
      fate == RemainderFate::kWorkFileRemoved || fate == RemainderFate::kTargetIsPosting;
  if (unwanted && discard_work_file(files, platform, console) != ExitStatus::kOk)
    return ExitStatus::kFailed;
  if (fate == RemainderFate::kTargetIsPosting) report_target_is_posting(options.target, console);
  ExitStatus status =
      commit(options, fate == RemainderFate::kReplacesTarget, files, platform, console);
  if (status != ExitStatus::kOk) return status;
  if (fate == RemainderFate::kStaysInWorkFile) report_remainder_kept(options.target, console);
  return pass_status(result);
}

// Reports the pass's outcome, and commits the run or abandons it.
ExitStatus finish_pass(const Options& options, const RemainderOutput& output,
                       const PassResult& result, const std::optional<FileStamp>& at_opening,
                       RunState& state, RunFiles files, Platform& platform, Console& console) {
  report_found(state.found_header, result.ish_count, console);
  if (Interruption interruption = platform.interruption(); interruption.came())
    return abandon_run(files, platform, console, interruption);
  PassVerdict verdict = judge_pass(result, platform, options.target, at_opening);
  report_pass(result, verdict, options.target, output.name, console);
  if (verdict != PassVerdict::kComplete) return abandon_run(files, platform, console);
  // The last step before the commit: an interruption that came meanwhile is acted on now.
  if (Interruption interruption = platform.interruption(); interruption.came())
    return abandon_run(files, platform, console, interruption);
  return commit_remainder(remainder_fate(options, output, result, state), result, options, files,
                          platform, console);
}

// Runs the pass over `source` into `output`: the lines read from the target, the remainder
// written to the output and the ish files created beside it, never over either.
PassResult pass_over_target(ByteSource& source, RemainderOutput& output,
                            const Options& options, RunState& state, RunFiles files,
                            Platform& platform, Console& console) {
  // The outputs are made and written by the write pool while the pass reads and decides; a
  // dry run makes nothing, and counts what it would make on this thread. A file whose
  // making comes after an interruption is not made: the run is abandoned anyway. The reader
  // outlives the writers: one left unclosed by an exception still copies its lines from the
  // reader's buffer as it closes.
  LineReader input(source);
  WritePool pool(options.dry_run ? 0 : WritePool::default_writers(), kBlock,
                 [&platform] { return platform.interruption().came(); });
  TextWriter remainder(pool.adopt(std::move(output.sink)));
  PlatformIshStore store(platform, options.target, output.name,
                         IshFilesOfRun{files.created, files.new_texts, console, pool});
  return extract_blocks(input, remainder, store, state, console);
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
  TargetOpening opening = open_target(platform, target, is_stream, !options.keep_target);
  if (opening.kind != TargetOpening::Kind::kOpen) {
    report_target_opening(opening, target, console);
    if (Interruption interruption = platform.interruption(); interruption.came())
      return abandon_run(files, platform, console, interruption);
    return ExitStatus::kFailed;
  }
  std::unique_ptr<ByteSource> source = std::move(opening.source);
  std::optional<FileStamp> at_opening = stamp_at_opening(platform, target, is_stream);
  console.printf("\n Target file : %s \n", target.c_str());
  RemainderOutput output = open_remainder(platform, options, {files.created, files.new_texts});
  if (output.refusal != Refusal::kNone) source.reset();
  if (report_remainder_output(output, target, console) != ExitStatus::kOk)
    return ExitStatus::kFailed;
  PassResult result =
      pass_over_target(*source, output, options, state, files, platform, console);
  source.reset();
  return finish_pass(options, output, result, at_opening, state, files, platform, console);
}

// What the pass left the decoder: nothing without a header; with one, the ish files it wrote
// (in a dry run: would write), if any.
DecoderWork decoder_work(const RunState& state) {
  if (!state.found_header) return DecoderWork::kNoPosting;
  return state.wrote_ish_file ? DecoderWork::kIshFiles : DecoderWork::kNoIshFile;
}

// Ends the run's journal: the run is over, and its files are what it leaves.
void finish_journal(RunFiles files, Console& console) {
  files.created.keep_journal(nullptr);
  report_journal_kept(files.journal.finish(), console);
}

// The job's steps: the pass, the commit and the decoder step. Whatever the outcome of the
// commit, the run is over then: its journal goes before a decoder starts.
ExitStatus run_steps(const Options& options, RunState& state, RunFiles files, Platform& platform,
                     Console& console) {
  ExitStatus status = process_target(options, state, files, platform, console);
  finish_journal(files, console);
  if (static_cast<int>(status) > static_cast<int>(ExitStatus::kInterrupted)) return status;
  if (Interruption interruption = platform.interruption(); interruption.came())
    return report_interrupted_after_commit(interruption, console);
  if (options.run_decoder &&
      report_decoder(run_decoder(platform, console, decoder_work(state), state.late_volumes),
                     console) != ExitStatus::kOk)
    status = ExitStatus::kFailed;
  if (Interruption interruption = platform.interruption(); interruption.came())
    return report_interrupted_after_commit(interruption, console);
  return status;
}

// Ends a job that ran out of memory: abandoned before its commit, stopped where it was after
// that. Should the telling run out too, the status alone says it.
ExitStatus end_out_of_memory(RunFiles files, Platform& platform, Console& console) {
  try {
    if (files.stage == CommitStage::kBegun) return report_out_of_memory_in_commit(console);
    return report_abandoned(remove_created_files(files, platform), {}, console, "out of memory");
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return ExitStatus::kFailed;
}

// The job the command line asks for, once it is read: the pass, the commit and the decoder
// step.
ExitStatus run_job(const Options& options, RunState& state, Platform& platform, Console& console) {
  CreatedFiles created;
  Journal journal(platform);
  // A dry run makes no file, and so no journal.
  if (!options.dry_run) created.keep_journal(&journal);
  NewTexts new_texts(platform, created, options.dry_run);
  CommitStage stage = CommitStage::kNotBegun;
  RunFiles files{created, new_texts, journal, stage};
  platform.handle_interruptions(&created);
  // The list goes with this call: no handler may reach it after.
  struct Forget {
    Platform& platform;
    ~Forget() { platform.handle_interruptions(nullptr); }
  } forget{platform};
  try {
    return run_steps(options, state, files, platform, console);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  ExitStatus status = end_out_of_memory(files, platform, console);
  finish_journal(files, console);
  return status;
}

// Answers a command line that asks for no run, after the banner: the usage screen, or a
// refusal; none when it asks for a run.
std::optional<ExitStatus> answer_without_run(const Options& options, Console& console) {
  switch (options.asked) {
    case Asked::kUsage:
      print_usage(console);
      return ExitStatus::kUsage;
    case Asked::kHelp:
      print_usage(console);
      print_added_options(console);
      return ExitStatus::kOk;
    case Asked::kTooManyArguments:
      return refuse_extra_arguments(options.extra_arguments, console);
    case Asked::kUnknownOptions:
      return refuse_unknown_options(options.unknown_options, console);
    case Asked::kVersion:
    case Asked::kRun:
      break;
  }
  return std::nullopt;
}

// The command line read and its job done, on `console`.
ExitStatus run_command(std::vector<std::string> args, Platform& platform, Console& console) {
  const Options options = read_command_line(std::move(args));
  if (options.asked == Asked::kVersion) {
    print_version(console);
    return ExitStatus::kOk;
  }
  print_banner(console);
  if (std::optional<ExitStatus> answered = answer_without_run(options, console)) return *answered;
  RunState state;
  if (!options.dry_run) {
    if (ExitStatus status = recover_earlier_run(platform, false, console);
        status != ExitStatus::kOk)
      return status;
    return run_job(options, state, platform, console);
  }
  DryRunPlatform plan(platform);
  ExitStatus status = recover_earlier_run(plan, true, console);
  if (status == ExitStatus::kOk) status = run_job(options, state, plan, console);
  plan.report(console);
  return status;
}

}  // namespace

ExitStatus run(CommandLine command_line, Platform& platform) {
  if (!command_line.unheld) return run(std::move(command_line.args), platform);
  {
    Console console(platform.console(), &platform.diagnostics());
    print_banner(console);
  }
  return refuse_unheld_argument(*command_line.unheld, platform);
}

ExitStatus run(std::vector<std::string> args, Platform& platform) {
  Console console(platform.console(), &platform.diagnostics());
  // A job that runs out of memory ends itself; what runs out here changed nothing: the
  // command line's reading, or a dry run's report.
  try {
    return run_command(std::move(args), platform, console);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  try {
    return report_abandoned({}, {}, console, "out of memory");
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return ExitStatus::kFailed;
}

}  // namespace peltrak
