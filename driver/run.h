// The run from start to exit: banner, command line, the pass over the target, the
// report, the replacement of the target and the decoder step.
#ifndef PELTRAK_DRIVER_RUN_H_
#define PELTRAK_DRIVER_RUN_H_

#include <string>
#include <vector>

#include "driver/exit_status.h"
#include "platform/platform.h"

namespace peltrak {

/// Runs Peltrak with `args` (command name first) on `platform`; returns the exit status.
ExitStatus run(std::vector<std::string> args, Platform& platform);

/// Runs Peltrak with the command line as the system gave it: as run() with its arguments, but
/// refused (after the banner, before anything is opened) when an argument is typed in
/// characters that the system's code page can not hold, since the name in that code page
/// would be another file's.
ExitStatus run(CommandLine command_line, Platform& platform);

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_RUN_H_
