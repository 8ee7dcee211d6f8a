// The decoder step: find ish.com and run "ish *.i*" through the command interpreter.
#ifndef PELTRAK_DRIVER_DECODER_H_
#define PELTRAK_DRIVER_DECODER_H_

#include <string>

#include "platform/platform.h"
#include "text/console.h"

namespace peltrak {

/// The command handed to the interpreter.
inline constexpr char kDecoderCommand[] = "ish *.i*";

/// The full name of the decoder as the interpreter finds `ish`: in the current directory,
/// else in the first PATH entry that holds one, a regular file named ish with the first of
/// Platform::program_extensions that gives one (on Windows those of PATHEXT), or where
/// there are none, a regular file named ish.com or an executable file named ish; empty when
/// there is none. Names are compared without regard to case.
std::string find_decoder(Platform& platform);

/// Runs the decoder when `found_blocks` and find_decoder finds it, after a "\n"; otherwise
/// prints "\n Not found ISH.COM ....\n". The interpreter is COMSPEC's program, else the
/// platform's default one, else its fallback, after "command.com can not be started; using
/// cmd.exe" on standard error. Returns false, after a message on standard error, when blocks
/// were found but no decoder, when no interpreter could be started or when the decoder failed
/// (ended by a signal, or with a status other than 0).
bool run_decoder(Platform& platform, Console& console, bool found_blocks);

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_DECODER_H_
