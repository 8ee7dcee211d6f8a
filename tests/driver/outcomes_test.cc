// What the user is told, and the status the run is left with, for each way a step can end.
#include "driver/outcomes.h"

#include <gtest/gtest.h>

#include "tests/support/memory_streams.h"

namespace peltrak {
namespace {

// What a report wrote to standard output and to standard error.
struct Told {
  std::string console;
  std::string diagnostics;
};

// One way the decoder step can end, with the exact text expected on each stream and the status
// expected back; the name only labels a failed check.
struct DecoderCase {
  const char* name;
  DecoderOutcome outcome;
  Told told;
  ExitStatus status;
};

// Only the interpreter rows pass a reason and only the failed-decoder row passes a status, 3,
// which must come back in the text as "(exit status 3)".
DecoderOutcome decoder_outcome(DecoderOutcome::Kind kind, OsError why = {}, int status = 0) {
  DecoderOutcome outcome;
  outcome.kind = kind;
  outcome.why = std::move(why);
  outcome.status = status;
  return outcome;
}

using Kind = DecoderOutcome::Kind;

// Two rows share the console line "Not found ISH.COM", so the diagnostics and the status are what
// tell a log with no posting (kOk) from a missing decoder (kFailed).
TEST(Outcomes, EachEndOfTheDecoderStepIsToldAndOnlyADecodingThatDidNotHappenFails) {
  const DecoderCase cases[] = {
      {"a log with no posting has nothing to decode", decoder_outcome(Kind::kNothingToDecode),
       {"\n Not found ISH.COM ....\n", ""}, ExitStatus::kOk},
      {"postings, but no ish file written", decoder_outcome(Kind::kNoIshFile),
       {"", "peltrak: no ish file was written, so the decoder was not started\n"}, ExitStatus::kOk},
      {"postings but no decoder", decoder_outcome(Kind::kNotFound),
       {"\n Not found ISH.COM ....\n",
        "peltrak: no ish decoder to run: neither ish nor ISH.COM is in the current directory or"
        " on PATH; the ish files are here\n"},
       ExitStatus::kFailed},
      {"no interpreter found", decoder_outcome(Kind::kNoInterpreter, {ErrorKind::kNotFound, ""}),
       {"", "peltrak: I could not start a command interpreter for \"ish *.i*\" (none was found)\n"},
       ExitStatus::kFailed},
      {"no interpreter started",
       decoder_outcome(Kind::kNoInterpreter, {ErrorKind::kOther, "Permission denied"}),
       {"",
        "peltrak: I could not start a command interpreter for \"ish *.i*\" (Permission denied)\n"},
       ExitStatus::kFailed},
      {"the decoder failed", decoder_outcome(Kind::kFailed, {}, 3),
       {"", "peltrak: the decoder \"ish *.i*\" failed (exit status 3)\n"}, ExitStatus::kFailed},
      {"decoded", decoder_outcome(Kind::kDecoded), {"", ""}, ExitStatus::kOk},
  };
  for (const DecoderCase& c : cases) {
    // Fresh strings for each row, so no text carries over; declared before the sinks that point
    // into them, they also outlive those sinks.
    Told told;
    StringConsoleSink out(&told.console);
    StringSink diagnostics(&told.diagnostics);
    ExitStatus status;
    {
      // The inner block destroys the Console before the strings are compared, which is why status
      // is declared outside it.
      Console console(out, &diagnostics);
      status = report_decoder(c.outcome, console);
    }
    EXPECT_EQ(told.console, c.told.console) << c.name;
    // The whole text is compared, so an empty expected string means that nothing may be written to
    // that stream.
    EXPECT_EQ(told.diagnostics, c.told.diagnostics) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
  }
}

}  // namespace
}  // namespace peltrak
