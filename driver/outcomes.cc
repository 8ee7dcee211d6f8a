// The messages and exit statuses of the run's steps; see outcomes.h.
#include "driver/outcomes.h"

#include "driver/options.h"
#include "staging/journal.h"

namespace peltrak {

namespace {

// `names` joined by ", "; "nothing" when there are none.
std::string listed(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list.empty() ? "nothing" : list;
}

}  // namespace

// Each argument gets its own brackets, so that one holding blanks still reads as one: {"A B", "C"}
// comes out as "[A B] [C]". read_command_line lists only the arguments past kMostArguments, so
// with four arguments just the fourth is named here.
ExitStatus refuse_extra_arguments(const std::vector<std::string>& extra, Console& console) {
  std::string named;
  for (const std::string& arg : extra) {
    if (!named.empty()) named += ' ';
    named += '[' + arg + ']';
  }
  console.warn("too many arguments: %s; the form is peltrak FILE [FILE2] [OPTION]", named.c_str());
  return ExitStatus::kFailed;
}

// The first message is written once for each option, while the warning names them all in one
// sentence: "/x" and "-q" give "[/x] and [-q] are no options here". At least one option is
// expected; read_command_line asks for this refusal only when its list is not empty.
ExitStatus refuse_unknown_options(const std::vector<std::string>& unknown, Console& console) {
  std::string named;
  for (const std::string& option : unknown) {
    console.write("\n You can not use this option!");
    named += (named.empty() ? "[" : " and [") + option + ']';
  }
  console.write("\n");
  // The options in the brackets come from the option table, so a new row shows up here by itself;
  // with the present table the text is "/i or -i, and -n or --dry-run".
  console.warn("%s %s; nothing was read or changed (the options are %s)", named.c_str(),
               unknown.size() == 1 ? "is no option here" : "are no options here",
               run_options_named().c_str());
  return ExitStatus::kFailed;
}

// Goes through the platform and not the console because the name has two forms, one to show and
// one as typed, and the platform is handed the whole message in both. Whatever that call returns,
// the status is kFailed.
ExitStatus refuse_unheld_argument(const UnheldArgument& unheld, Platform& platform) {
  // One lambda words both messages, so they can differ in nothing but the name. The text brings
  // its own "peltrak: " and line end.
  auto message = [&unheld](const std::string& name) {
    return "peltrak: [" + name + "] holds characters that code page " +
           std::to_string(unheld.code_page) +
           " can not hold; rename it, or run Peltrak where that code page is set\n";
  };
  (void)platform.warn_as_typed(message(unheld.shown), message(unheld.typed));
  return ExitStatus::kFailed;
}

// Only words the outcome; it returns no status, so the caller has to act on opening.kind itself.
void report_target_opening(const TargetOpening& opening, const std::string& target,
                           Console& console) {
  switch (opening.kind) {
    case TargetOpening::Kind::kNotReplaceable:
      // The target is passed twice: once as the name complained of, once inside the command
      // suggested to the user.
      console.warn(
          "[%s] is not a regular file, so I can not replace it; name a second file for"
          " the remainder (peltrak %s OUT.TXT)",
          target.c_str(), target.c_str());
      break;
    case TargetOpening::Kind::kReadOnly:
      console.warn("[%s] is read-only; give a second file name, or make it writable",
                   target.c_str());
      break;
    case TargetOpening::Kind::kNotFound:
      // A missing target is told twice, first as a plain screen message and then as a warning that
      // adds the system's reason.
      console.printf("\n Sorry! I can not find [%s] \n", target.c_str());
      console.warn("[%s]: %s", target.c_str(), opening.error.message.c_str());
      break;
    // These kinds print nothing. They are listed instead of left to a default, so that a compiler
    // can point out a kind added later and not handled here.
    case TargetOpening::Kind::kOpen:
    case TargetOpening::Kind::kInterrupted:
      break;
  }
}

namespace {

// Explains why the pass did not run.
void report_refusal(const RemainderOutput& output, const std::string& target, Console& console) {
  // output.name is the file the remainder was meant for and target is the log. The cases about the
  // work file use kWorkFile and name the log only to say that it is unchanged.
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
    case Refusal::kAnotherRun:
      console.warn("another run is working in this folder; nothing was read or changed");
      break;
    case Refusal::kNone:
      break;
  }
}

}  // namespace

// kOk means that there is an output to go on with. The refusal is tested first, so a refused
// output gets no remark about being written in place; that remark is only a warning and leaves the
// status at kOk.
ExitStatus report_remainder_output(const RemainderOutput& output, const std::string& target,
                                   Console& console) {
  if (output.refusal != Refusal::kNone) {
    report_refusal(output, target, console);
    return ExitStatus::kFailed;
  }
  if (!output.in_place_why.empty())
    console.warn("[%s] is written in place: %s", output.name.c_str(), output.in_place_why.c_str());
  return ExitStatus::kOk;
}

// ish_count is read only when something was found; otherwise its value does not matter.
void report_found(bool found, int ish_count, Console& console) {
  if (!found) {
    console.write(" I could not find ish_file. \n");
  } else {
    console.printf("\n I divided %d ish_file from target file. \n", ish_count);
  }
}

// Any one of the three failures makes the pass incomplete. Bytes after a Ctrl-Z do not count
// against it, and whether an ish file was created is judged apart, by pass_status.
bool pass_completed(const PassResult& result) {
  return !result.read_error.failed() && !result.remainder_error.failed() && result.ish_written;
}

// The tests are independent of each other, so one pass can give several warnings, for example a
// read error together with unwritten ish files. Of the verdicts only kTargetChanged has a message
// here.
void report_pass(const PassResult& result, PassVerdict verdict, const std::string& target,
                 const std::string& remainder_name, Console& console) {
  // Ctrl-Z is the end-of-text mark of MS-DOS files. The count is cast because a variadic argument
  // must have exactly the type that %llu names, whatever integer type the field has.
  if (result.bytes_after_end_mark != 0)
    console.warn(
        "[%s] ends its text with a Ctrl-Z; the %llu bytes after it were kept in the"
        " remainder, not searched",
        target.c_str(), static_cast<unsigned long long>(result.bytes_after_end_mark));
  if (result.read_error.failed())
    console.warn("I could not read [%s] to its end (%s)", target.c_str(),
                 result.read_error.message.c_str());
  if (result.remainder_error.failed())
    console.warn("I could not write the remainder to %s completely (%s)", remainder_name.c_str(),
                 result.remainder_error.message.c_str());
  if (!result.ish_written) {
    std::string files;
    for (const std::string& file : result.ish_unwritten)
      files += (files.empty() ? "" : ", ") + file;
    console.warn("not every ish file could be written completely: %s", files.c_str());
  }
  if (verdict == PassVerdict::kTargetChanged)
    console.warn(
        "[%s] changed while it was read; nothing was replaced; run me again when it is complete",
        target.c_str());
}

void report_files_left(const std::vector<FileLeft>& left, Console& console) {
  for (const FileLeft& file : left)
    console.warn("I could not remove [%s], which this run made (%s); remove it before the next run",
                 file.name.c_str(), file.error.message.c_str());
}

// The files that could not be removed are named first, then one closing sentence sums up. That
// sentence claims that the run's files are removed only when `left` is empty; otherwise it vouches
// only for the files that were there before.
ExitStatus report_abandoned(const std::vector<FileLeft>& left, const Interruption& interruption,
                            Console& console, std::string_view failure) {
  report_files_left(left, console);
  // An interruption takes precedence over `failure`. The reason ends in "; " so that it can stand
  // directly before the sentence, and with neither reason it is empty and the message starts at
  // "nothing was changed" or "every file".
  std::string why = interruption.came() ? "interrupted by " + interruption.name + "; "
                    : failure.empty()   ? ""
                                        : std::string(failure) + "; ";
  if (left.empty()) {
    console.warn(
        "%snothing was changed: the files this run made are removed, every other file is as"
        " it was, and the run can be repeated",
        why.c_str());
  } else {
    console.warn("%severy file that was here before the run is as it was", why.c_str());
  }
  // A signal decides the status even when a failure text was given too: signal 2 gives 128 + 2 =
  // 130.
  return interruption.came() ? interrupted_status(interruption.signal) : ExitStatus::kFailed;
}

// For an abandoned run that could not give some files their names back. `lost` should hold at
// least one name, since listed() would turn an empty list into "nothing".
void report_abandoned_with_names_lost(const std::vector<FileLeft>& left,
                                      const std::vector<std::string>& lost, Console& console) {
  report_files_left(left, console);
  console.warn(
      "the files this run made are removed, but %s lost %s name: its old text is where the "
      "message above says; every other file that was here before the run is as it was",
      listed(lost).c_str(), lost.size() == 1 ? "its" : "their");
}

// The message is a fixed text without arguments, so no string has to be built here when memory has
// just run out.
ExitStatus report_out_of_memory_in_commit(Console& console) {
  console.warn("out of memory after the commit began; the files stay as it left them");
  return ExitStatus::kFailed;
}

// A work file left behind does fail the run, because the next one would be refused for it
// (Refusal::kWorkFileExists).
ExitStatus report_work_file_discarded(const OsError& error, Console& console) {
  if (!error.failed()) return ExitStatus::kOk;
  console.warn("I could not remove the work file %s (%s); move it away before the next run",
               kWorkFile, error.message.c_str());
  return ExitStatus::kFailed;
}

// Looks at flaws only, not at whether the commit succeeded; report_commit_done asks done() for
// that first. A log that was not to be replaced counts as nothing amiss, while one replaced
// without its permissions does not pass.
bool CommitOutcome::nothing_amiss() const {
  for (const NewTexts::PutFlaws& flaws : new_texts.flaws)
    if (!flaws.none()) return false;
  return !replaced || (!replaced->permissions_error.failed() && !replaced->work_file_left.failed());
}

namespace {

// Tells what the file `name`, replaced, did not keep or left behind.
void report_flaws(const std::string& name, const NewTexts::PutFlaws& flaws, Console& console) {
  // A filled moved_to means that the new text stands under another name, so the warning speaks of
  // that file as made and of `name` only as the source of the permissions.
  if (flaws.permissions.failed() && !flaws.moved_to.empty()) {
    console.warn("[%s] was made, but the permissions of [%s] could not be given to it (%s)",
                 flaws.moved_to.c_str(), name.c_str(), flaws.permissions.message.c_str());
  } else if (flaws.permissions.failed())
    console.warn("[%s] was replaced, but its permissions could not be kept (%s)", name.c_str(),
                 flaws.permissions.message.c_str());
  // Separate from the permissions test: a file can have lost its permissions and also have left
  // its old text behind, and then both are told.
  if (flaws.aside_error.failed())
    console.warn("[%s] was replaced, but I could not remove its old text in %s (%s); remove it",
                 name.c_str(), flaws.aside.c_str(), flaws.aside_error.message.c_str());
}

}  // namespace

// staged, put and flaws are parallel lists: index i means the same text in each. `put` must be as
// long as `staged`, since it is indexed without a check.
void report_commit(const CommitOutcome& outcome, const NewTexts::StagedTexts& staged, bool dry_run,
                   Console& console) {
  for (std::size_t i = 0; i < staged.size(); ++i) {
    if (!outcome.new_texts.put[i]) continue;
    // A kept file's text was told of as its posting ended; only what it could not take is
    // told here.
    if (staged[i].fate == NewTexts::Fate::kReplace && dry_run) {
      console.warn("dry run: %s would be replaced", staged[i].name.c_str());
    } else if (staged[i].fate == NewTexts::Fate::kReplace) {
      console.warn("%s is replaced", staged[i].name.c_str());
    }
    // `flaws` may be shorter than `staged`; a text beyond its end has no flaws to tell.
    if (i < outcome.new_texts.flaws.size())
      report_flaws(staged[i].name, outcome.new_texts.flaws[i], console);
  }
  // new_texts.failed is used as an index into `staged` only when there is an error.
  if (outcome.new_texts.error.failed())
    console.warn("I could not put the new text of [%s] in place (%s)",
                 staged[outcome.new_texts.failed].put_as().c_str(),
                 outcome.new_texts.error.message.c_str());
  if (outcome.replaced) report_replacement(*outcome.replaced, console);
}

// Sorts the staged texts into two lists by put_in_place, which needs an entry for each of them.
// With A put, B not put, C discarded and a log_state of "LOG", the warning reads "put in place: A;
// not put in place: B, LOG".
void report_commit_stopped(const NewTexts::StagedTexts& staged,
                           const std::vector<bool>& put_in_place, const std::string& log_state,
                           Console& console) {
  std::vector<std::string> put, not_put;
  for (std::size_t i = 0; i < staged.size(); ++i) {
    if (staged[i].fate == NewTexts::Fate::kDiscard) continue;  // nothing of it was to be put
    (put_in_place[i] ? put : not_put).push_back(staged[i].put_as());
  }
  if (!log_state.empty()) not_put.push_back(log_state);
  // An empty list is shown as "nothing", so both halves of the sentence read properly even when no
  // text was put.
  console.warn("the commit stopped: put in place: %s; not put in place: %s", listed(put).c_str(),
               listed(not_put).c_str());
}

// A commit that is not done fails without a word here; report_commit is what words the errors. A
// commit that is done but left a flaw also gives kFailed, although the new texts are in place.
ExitStatus report_commit_done(const CommitOutcome& outcome, bool dry_run, Console& console) {
  if (!outcome.done()) return ExitStatus::kFailed;
  // Only kReplaced has an old log kept under the backup name; a dry run has renamed nothing, so it
  // must not claim one.
  if (outcome.replaced && outcome.replaced->kind == ReplaceOutcome::Kind::kReplaced && !dry_run)
    console.warn("the old log is kept as %s", outcome.replaced->backup.c_str());
  return outcome.nothing_amiss() ? ExitStatus::kOk : ExitStatus::kFailed;
}

// This is the case of "peltrak FILE /i OUT.TXT": read_command_line then sets keep_target but no
// second_name. With "peltrak FILE /i" alone keep_target stays false.
void report_remainder_kept(const std::string& target, Console& console) {
  console.warn(
      "the remainder is in %s: with an option as the second argument, [%s] is not"
      " replaced and no second file is used",
      kWorkFile, target.c_str());
}

void report_target_is_posting(const std::string& target, Console& console) {
  console.warn("[%s] is itself the ish file of its posting; it is left as it was", target.c_str());
}

// Asks only whether an ish file was created; read and write errors belong to pass_completed.
ExitStatus pass_status(const PassResult& result) {
  return result.ish_created ? ExitStatus::kOk : ExitStatus::kFailed;
}

// Returns no status, unlike report_work_file_discarded: a journal left behind does not stand in
// the way of the next run, which removes it.
void report_journal_kept(const OsError& error, Console& console) {
  if (!error.failed()) return;
  console.warn("I could not remove the journal %s (%s); the next run removes it", kJournalName,
               error.message.c_str());
}

// The status tells of the signal although the work was finished: signal 15 gives 128 + 15 = 143.
ExitStatus report_interrupted_after_commit(const Interruption& interruption, Console& console) {
  console.warn("interrupted by %s after the run was complete; its files stay",
               interruption.name.c_str());
  return interrupted_status(interruption.signal);
}

// Having nothing to decode is no failure; being unable to start the decoder, or its failing, is.
// kNothingToDecode and kNotFound write the same screen line, and only the second adds a warning
// and fails.
ExitStatus report_decoder(const DecoderOutcome& outcome, Console& console) {
  switch (outcome.kind) {
    case DecoderOutcome::Kind::kNothingToDecode:
      console.write("\n Not found ISH.COM ....\n");
      return ExitStatus::kOk;
    case DecoderOutcome::Kind::kNoIshFile:
      console.warn("no ish file was written, so the decoder was not started");
      return ExitStatus::kOk;
    case DecoderOutcome::Kind::kNotFound:
      console.write("\n Not found ISH.COM ....\n");
      console.warn(
          "no ish decoder to run: neither ish nor ISH.COM is in the current directory or on"
          " PATH; the ish files are here");
      return ExitStatus::kFailed;
    // The braces are needed because `why` is declared inside the case, and a jump to a later label
    // may not pass over its initialization.
    case DecoderOutcome::Kind::kNoInterpreter: {
      const std::string& why = outcome.why.message;
      console.warn("I could not start a command interpreter for \"%s\" (%s)",
                   outcome.command.c_str(), why.empty() ? "none was found" : why.c_str());
      return ExitStatus::kFailed;
    }
    case DecoderOutcome::Kind::kFailed:
      // The decoder's own exit status appears in the message only; the run itself ends with
      // kFailed whatever that number was.
      console.warn("the decoder \"%s\" failed (exit status %d)", outcome.command.c_str(),
                   outcome.status);
      return ExitStatus::kFailed;
    case DecoderOutcome::Kind::kDecoded:
      break;
  }
  return ExitStatus::kOk;
}

// `log` and `why` point into the strings of `outcome` and are valid only as long as it is. `why`
// is the error of the step that failed, so kReplaced and kIdentical do not use it.
void report_replacement(const ReplaceOutcome& outcome, Console& console) {
  const char* log = outcome.log.c_str();
  const char* why = outcome.error.message.c_str();
  switch (outcome.kind) {
    case ReplaceOutcome::Kind::kReplaced:
      // The same two errors that CommitOutcome::nothing_amiss looks at: each is told here and
      // makes the status kFailed there, though the log was replaced.
      if (outcome.permissions_error.failed())
        console.warn("[%s] was replaced, but its permissions could not be kept (%s)", log,
                     outcome.permissions_error.message.c_str());
      if (outcome.work_file_left.failed())
        console.warn("I could not remove the work file %s (%s); move it away before the next run",
                     outcome.work_file.c_str(), outcome.work_file_left.message.c_str());
      break;
    case ReplaceOutcome::Kind::kIdentical:
      console.warn("the remainder is the same as [%s] byte for byte; the log was left as it was",
                   log);
      break;
    case ReplaceOutcome::Kind::kIdenticalNotGone:
      console.warn(
          "the remainder is the same as [%s], but I could not remove %s (%s); move it"
          " away before the next run",
          log, outcome.work_file.c_str(), why);
      break;
    case ReplaceOutcome::Kind::kNoBackupName:
      // Needs at least two candidates. Names N1 to N9 would read "N1 and N2 to N9 are all taken".
      console.warn("I could not keep [%s]: %s and %s to %s are all taken", log,
                   outcome.candidates.front().c_str(), outcome.candidates[1].c_str(),
                   outcome.candidates.back().c_str());
      break;
    case ReplaceOutcome::Kind::kBackupFailed:
      console.warn("I could not rename [%s] to [%s] (%s)", log, outcome.backup.c_str(), why);
      break;
    case ReplaceOutcome::Kind::kNotPutInPlace:
      console.warn("I could not put the remainder in place of [%s] (%s)", log, why);
      break;
    case ReplaceOutcome::Kind::kLogNameMissing:
      // Two steps failed, so two reasons are given: `why` for putting the remainder in place,
      // undo_error for renaming the backup back. No file has the log's name now, so the message
      // must tell where both texts are.
      console.warn(
          "I could not put the remainder in place of [%s] (%s), nor rename [%s] back (%s);"
          " the old text is in [%s], the remainder is in %s",
          log, why, outcome.backup.c_str(), outcome.undo_error.message.c_str(),
          outcome.backup.c_str(), outcome.work_file.c_str());
      break;
  }
}

}  // namespace peltrak
