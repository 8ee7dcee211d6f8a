// The decoder step: find ish.com and run "ish *.i*" through the command interpreter.
#ifndef PELTRAK_DRIVER_DECODER_H_
#define PELTRAK_DRIVER_DECODER_H_

#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/console.h"

namespace peltrak {

/// The command handed to the interpreter when the run wrote no volume past .i99.
inline constexpr char kDecoderCommand[] = "ish *.i*";

/// The command handed to the interpreter: kDecoderCommand, followed by `late_volumes`, the
/// patterns of the volume files past .i99 that "*.i*" does not match ("ARC.j??").
std::string decoder_command(const std::vector<std::string>& late_volumes);

/// The full name of the decoder as the interpreter finds `ish`: in the current directory,
/// else in the first PATH entry that holds one, a regular file named ish with the first of
/// Platform::program_extensions that gives one (on Windows those of PATHEXT), or where
/// there are none, a regular file named ish.com or an executable file named ish; empty when
/// there is none. Names are compared without regard to case.
std::string find_decoder(Platform& platform);

/// What the run left the decoder step to decode.
enum class DecoderWork {
  kNoPosting,  // the log held no header
  kNoIshFile,  // headers were found, but every posting stayed in the remainder
  kIshFiles,   // the run wrote at least one ish file
};

/// How the decoder step ended.
struct DecoderOutcome {
  enum class Kind {
    kNothingToDecode,  // the log held no posting, so no decoder was looked for
    kNoIshFile,        // postings were found, but no ish file was written: none was looked for
    kNotFound,         // postings were found, but no decoder
    kNoInterpreter,    // no command interpreter could be started; `why` tells why
    kFailed,           // the decoder was ended by a signal, or ended with `status` other than 0
    kDecoded,          // the decoder ran and ended with status 0
  };
  Kind kind = Kind::kNothingToDecode;
  OsError why;     // of kNoInterpreter: empty when no interpreter was found at all
  int status = 0;  // of kFailed: the decoder's exit status
  std::string command = kDecoderCommand;  // the command the interpreter was given
};

/// Runs the decoder, after a "\n" on the console, when `work` holds ish files and find_decoder
/// finds it; without ish files it looks for none. The interpreter is COMSPEC's program, else the
/// platform's default one, else its fallback, after "command.com can not be started; using cmd.exe"
/// on standard error. The command names `late_volumes` too (decoder_command). Says nothing of
/// how it ended: that is report_decoder's.
DecoderOutcome run_decoder(Platform& platform, Console& console, DecoderWork work,
                           const std::vector<std::string>& late_volumes = {});

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_DECODER_H_
