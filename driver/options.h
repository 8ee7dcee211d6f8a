// The command line: the usage request, the option scan and whether a second file
// name was given.
#ifndef PELTRAK_DRIVER_OPTIONS_H_
#define PELTRAK_DRIVER_OPTIONS_H_

#include <string>
#include <vector>

#include "platform/console.h"

namespace peltrak {

/// True when `arg` has an option's form: "/" and a text with no further "/" (a path such as
/// /home/me/MAIL.LOG is a file name), or "-" and at least one more character.
bool is_option(const std::string& arg);

/// True when the arguments (command name first) ask for the usage screen: none given, or
/// argument 1 is /? /h /H -? -h -H (first two characters examined) or --help.
bool asks_for_usage(const std::vector<std::string>& args);

/// True when argument 1 is --version or -V.
bool asks_for_version(const std::vector<std::string>& args);

/// True when `arg` asks for a dry run: -n or --dry-run.
bool is_dry_run_option(const std::string& arg);

/// Takes -n or --dry-run out of arguments 2 and 3, so that the rest reads as the command
/// without it; true when one was there.
bool take_dry_run_option(std::vector<std::string>& args);

/// Scans arguments 2 and 3 for options: /i or -i sets `exec_flag` to 1, any other option
/// prints "\n You can not use this option!" and sets it to 2; each option is replaced by " ".
/// Returns `ch2`: 1 when a second file name was given.
int scan_options(std::vector<std::string>& args, int& exec_flag, Console& console);

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_OPTIONS_H_
