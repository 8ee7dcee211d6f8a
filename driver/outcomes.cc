// The messages and exit statuses of the run's steps; see outcomes.h.
#include "driver/outcomes.h"

namespace peltrak {

ExitStatus report_decoder(const DecoderOutcome& outcome, Console& console) {
  switch (outcome.kind) {
    case DecoderOutcome::Kind::kNothingToDecode:
      console.write("\n Not found ISH.COM ....\n");
      return ExitStatus::kOk;
    case DecoderOutcome::Kind::kNotFound:
      console.write("\n Not found ISH.COM ....\n");
      console.warn(
          "no ish decoder to run: neither ish nor ISH.COM is in the current directory or on"
          " PATH; the ish files are here");
      return ExitStatus::kFailed;
    case DecoderOutcome::Kind::kNoInterpreter: {
      const std::string& why = outcome.why.message;
      console.warn("I could not start a command interpreter for \"%s\" (%s)", kDecoderCommand,
                   why.empty() ? "none was found" : why.c_str());
      return ExitStatus::kFailed;
    }
    case DecoderOutcome::Kind::kFailed:
      console.warn("the decoder \"%s\" failed (exit status %d)", kDecoderCommand, outcome.status);
      return ExitStatus::kFailed;
    case DecoderOutcome::Kind::kDecoded:
      break;
  }
  return ExitStatus::kOk;
}

void report_replacement(const ReplaceOutcome& outcome, Console& console) {
  const char* log = outcome.log.c_str();
  const char* why = outcome.error.message.c_str();
  switch (outcome.kind) {
    case ReplaceOutcome::Kind::kReplaced:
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
      console.warn(
          "I could not put the remainder in place of [%s] (%s), nor rename [%s] back (%s);"
          " the old text is in [%s], the remainder is in %s",
          log, why, outcome.backup.c_str(), outcome.undo_error.message.c_str(),
          outcome.backup.c_str(), outcome.work_file.c_str());
      break;
  }
}

}  // namespace peltrak
