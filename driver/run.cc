// The run; see run.h.
//
// The target is replaced only when its text was read to the end and every output
// was written completely; otherwise the target stays as it was, the work file this
// run created is removed, and the run ends with a failure status. An ish file that
// could not be created is no such failure for the target: its block stayed in the
// remainder, which replaces the target as usual.
#include "driver/run.h"

#include "driver/decoder.h"
#include "driver/options.h"
#include "driver/replace_target.h"
#include "driver/usage.h"
#include "extractor/extract_blocks.h"
#include "platform/console.h"

namespace peltrak {

namespace {

// Explains why the pass did not run.
void report_refusal(const ExtractOutcome& outcome, const std::string& target, Console& console) {
  switch (outcome.refusal) {
    case Refusal::kOutputIsTarget:
      console.printf(" I will not write the remainder to [%s]: it is the target file itself.\n",
                     outcome.remainder_name.c_str());
      break;
    case Refusal::kWorkFileExists:
      console.printf(" %s is already here and may hold the remainder of an earlier run.\n"
                     " Move it away, then run me again. [%s] is unchanged.\n",
                     kWorkFile, target.c_str());
      break;
    case Refusal::kWorkFileFailed:
      console.printf(" I could not create the work file %s (%s). [%s] is unchanged.\n", kWorkFile,
                     outcome.open_error.message.c_str(), target.c_str());
      break;
    case Refusal::kNone:
      break;
  }
}

// Reports what kept the pass from completing; true when it completed. `work_file_kept` tells
// whether the work file stays after the run, so the user learns where a fallback remainder is.
bool report_pass_failures(const ExtractOutcome& outcome, const std::string& target,
                          bool work_file_kept, Console& console) {
  const PassResult& result = outcome.result;
  if (outcome.second_name_failed) {
    console.printf(" I could not open [%s] for writing (%s).\n", outcome.second_name.c_str(),
                   outcome.second_name_error.message.c_str());
    if (work_file_kept && result.remainder_written)
      console.printf(" The remainder is in %s.\n", kWorkFile);
  }
  if (!result.input_complete)
    console.printf(" I could not read [%s] to its end (%s).\n", target.c_str(),
                   outcome.read_error.message.c_str());
  if (!result.remainder_written)
    console.printf(" I could not write the remainder to %s completely (%s).\n",
                   outcome.remainder_name.c_str(), outcome.open_error.message.c_str());
  if (!result.ish_written) console.write(" Not every ish file could be written completely.\n");
  return !outcome.second_name_failed && result.input_complete && result.remainder_written &&
         result.ish_written;
}

// Opens the target, runs the pass over it and replaces it when that applies.
ExitStatus process_target(std::vector<std::string>& args, int ch2, RunState& state,
                          Platform& platform, Console& console) {
  const std::string target = args[1];
  OsError error;
  std::unique_ptr<ByteSource> source = platform.open_read(target, &error);
  if (!source) {
    console.printf("\n Sorry! I can not find [%s] \n", target.c_str());
    if (error.kind != ErrorKind::kNotFound) console.printf(" (%s)\n", error.message.c_str());
    return ExitStatus::kFailed;
  }
  console.printf("\n Target file : %s \n", target.c_str());
  ExtractOutcome outcome = extract_blocks(platform, *source, args, state, console);
  source.reset();
  if (outcome.refusal != Refusal::kNone) {
    report_refusal(outcome, target, console);
    return ExitStatus::kFailed;
  }
  bool keep_work_file = outcome.created_work_file;
  if (state.ch == 0) {
    console.write(" I could not find ish_file. \n");
    if (outcome.created_work_file) platform.remove_file(kWorkFile);
    keep_work_file = false;
  } else {
    console.printf("\n I divided %d ish_file from target file. \n", outcome.result.ish_count);
  }
  bool complete = report_pass_failures(outcome, target, keep_work_file, console);
  bool replace = ch2 == 0 && state.ch == 1;
  if (!complete) {
    if (replace && keep_work_file) {
      platform.remove_file(kWorkFile);
      console.printf(" [%s] is unchanged.\n", target.c_str());
    }
    return ExitStatus::kFailed;
  }
  if (replace && !replace_target(platform, target, kWorkFile, console)) return ExitStatus::kFailed;
  // A block whose ish file could not be created stayed in the remainder: nothing is lost, but
  // the job is not done as asked.
  return outcome.result.ish_created ? ExitStatus::kOk : ExitStatus::kFailed;
}

}  // namespace

ExitStatus run(std::vector<std::string> args, Platform& platform) {
  Console console(platform.console(), &platform.diagnostics());
  print_banner(console);
  if (asks_for_usage(args)) {
    print_usage(console);
    return ExitStatus::kUsage;
  }
  RunState state;
  int ch2 = scan_options(args, state.exec_flag, console);
  ExitStatus status = process_target(args, ch2, state, platform, console);
  if (state.exec_flag == 1) run_decoder(platform, console, state.ch == 1);
  return status;
}

}  // namespace peltrak
