// How the steps of a run ended, told to the user. Each step returns an outcome and says
// nothing of it itself; the messages about how a step ended, and the exit status it leaves
// the run with, are made here from that outcome, so that what the user is told and what the
// status says can be read in one place.
#ifndef PELTRAK_DRIVER_OUTCOMES_H_
#define PELTRAK_DRIVER_OUTCOMES_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/decoder.h"
#include "driver/exit_status.h"
#include "driver/remainder_output.h"
#include "driver/replace_target.h"
#include "extractor/extract_blocks.h"
#include "platform/platform.h"
#include "staging/new_texts.h"
#include "text/console.h"

namespace peltrak {

/// Refuses a command line with more arguments than a run takes, naming `extra`, those past
/// the last one it could read; kFailed.
ExitStatus refuse_extra_arguments(const std::vector<std::string>& extra, Console& console);

/// Refuses a command line that holds options the program does not know: tells each with
/// "\n You can not use this option!", ends that console line and names them on standard error
/// with the options a run takes, before anything is read; kFailed.
ExitStatus refuse_unknown_options(const std::vector<std::string>& unknown, Console& console);

/// Refuses an argument that the system's code page can not hold: its name in that code page
/// names another file, or none. The name is shown as typed where standard error can show it.
/// kFailed.
ExitStatus refuse_unheld_argument(const UnheldArgument& unheld, Platform& platform);

/// How the opening of the target ended.
struct TargetOpening {
  enum class Kind {
    kOpen,            // `source` reads the target
    kNotReplaceable,  // a stream target, which the remainder was to replace: refused unread
    kReadOnly,        // a read-only file, which the remainder was to replace: refused unread
    kNotFound,        // the target could not be opened (`error`)
    kInterrupted,     // the opening was interrupted
  };
  Kind kind = Kind::kOpen;
  std::unique_ptr<ByteSource> source;
  OsError error;
};

/// Whether the output of a pass may be committed.
enum class PassVerdict {
  kComplete,
  kIncomplete,     // the target was not read to its end, or an output was not written whole
  kTargetChanged,  // the target is no longer what it was at its opening
};

/// A file the run made that could not be removed, and why.
struct FileLeft {
  std::string name;
  OsError error;
};

/// Which new texts of existing files were put in place at the commit.
struct NewTextsPut {
  std::vector<bool> put;                  // by the index of the staged text: put in place
  std::size_t in_place = 0;               // how many were
  std::size_t failed = 0;                 // with `error`, the first staged text that failed
  OsError error;                          // why that one was not put in place, when one was not
  std::vector<NewTexts::PutFlaws> flaws;  // by the index of the staged text: what it did not keep
};

/// How the commit ended: the new texts put in place, then the target's replacement when it
/// was tried.
struct CommitOutcome {
  NewTextsPut new_texts;
  std::optional<ReplaceOutcome> replaced;

  /// True when every step of the commit did its job.
  bool done() const { return !new_texts.error.failed() && (!replaced || replaced->done()); }
  /// True when every file put in place kept its permissions and left no file behind.
  bool nothing_amiss() const;
};

/// Tells why the target was not opened: "\n Sorry! I can not find [%s] \n" on the console and
/// the reason on standard error for a target that could not be opened, a refusal for a stream
/// target that was to be replaced, nothing for an interruption.
void report_target_opening(const TargetOpening& opening, const std::string& target,
                           Console& console);

/// Tells why the remainder output was refused, or why an existing second-name file is written
/// in place; kFailed for a refusal, else kOk.
ExitStatus report_remainder_output(const RemainderOutput& output, const std::string& target,
                                   Console& console);

/// Prints the pass's closing count: " I could not find ish_file. \n" when no block was found
/// (`found` is false), else " I divided %d ish_file from target file. \n" after a "\n".
void report_found(bool found, int ish_count, Console& console);

/// True when the pass read the target to its end and wrote every output whole.
bool pass_completed(const PassResult& result);

/// Tells on standard error what the pass left beside its lines: bytes kept after a Ctrl-Z
/// that ended the text, and, as `verdict` says, what kept it from completing (`target` was
/// read, the remainder was written to `remainder_name`) or that the target changed.
void report_pass(const PassResult& result, PassVerdict verdict, const std::string& target,
                 const std::string& remainder_name, Console& console);

/// Tells on standard error each file the run made that could not be removed, and why.
void report_files_left(const std::vector<FileLeft>& left, Console& console);

/// Tells on standard error which files the run made could not be removed when it was
/// abandoned, and what became of the rest, after what stopped it: `interruption`, or, when
/// none came, `failure` when it is not empty (as "out of memory"), which no message told.
/// Returns the status of a run abandoned after `interruption`, or, when none came, after a
/// failure.
/// Tells of a commit that put nothing in place and after which the files `lost` have no name:
/// their old texts stay where the commit's message said, and the run's own files are removed
/// (`left`: those that could not be).
void report_abandoned_with_names_lost(const std::vector<FileLeft>& left,
                                      const std::vector<std::string>& lost, Console& console);

ExitStatus report_abandoned(const std::vector<FileLeft>& left, const Interruption& interruption,
                            Console& console, std::string_view failure = {});

/// Tells that the run ran out of memory once its commit had begun: nothing of the run is
/// removed, and its files stay as the commit left them. kFailed.
ExitStatus report_out_of_memory_in_commit(Console& console);

/// Tells why the work file, no longer wanted, could not be removed (`error`), since a work file
/// left behind stops the next run; kFailed then, else kOk.
ExitStatus report_work_file_discarded(const OsError& error, Console& console);

/// Tells on standard error each new text of `staged` the commit put in place (as what a dry
/// run would do), the one it could not, and how the target's replacement ended.
void report_commit(const CommitOutcome& outcome, const NewTexts::StagedTexts& staged, bool dry_run,
                   Console& console);

/// Names, after a failure inside the commit, what of `staged` was put in place (those `put`
/// marks) and what was not, each in the order of `staged`, and `log_state` after them when it
/// is not empty.
void report_commit_stopped(const NewTexts::StagedTexts& staged, const std::vector<bool>& put,
                           const std::string& log_state, Console& console);

/// The status of the commit, once it is settled; names the backup of a replaced target, except
/// in a dry run, which lists its renames at its end.
ExitStatus report_commit_done(const CommitOutcome& outcome, bool dry_run, Console& console);

/// Says that the remainder stays in the work file: with an option as the second argument, the
/// target `target` is not replaced and no second file is used.
void report_remainder_kept(const std::string& target, Console& console);

/// Says that the target `target`, which was to be replaced, is itself the ish file of every
/// posting it holds, and is left as it was.
void report_target_is_posting(const std::string& target, Console& console);

/// The status of a run whose pass completed and was committed: kFailed when an ish file could
/// not be created, since its block stayed in the remainder and the job is not done as asked.
ExitStatus pass_status(const PassResult& result);

/// Tells why the run's journal could not be removed at its end (`error`); nothing when it was.
/// The next run finds that it recorded its end, and removes it.
void report_journal_kept(const OsError& error, Console& console);

/// Tells that `interruption` came after the run was complete, its files staying; its status.
ExitStatus report_interrupted_after_commit(const Interruption& interruption, Console& console);

/// Tells how the decoder step ended: "\n Not found ISH.COM ....\n" when the log held no
/// posting or no decoder was found, and on standard error why the decoding asked for did not
/// happen; only the standard error line when postings were found but no ish file was written.
/// Returns kOk when the step did what was asked (a log with no posting, or a run that wrote no
/// ish file, has nothing to decode), kFailed when not: the user asked for the decoded files and
/// does not have them.
ExitStatus report_decoder(const DecoderOutcome& outcome, Console& console);

/// Tells on standard error how the replacement of the target ended, unless it replaced the
/// target: the backup's name is then the commit's to tell.
void report_replacement(const ReplaceOutcome& outcome, Console& console);

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_OUTCOMES_H_
