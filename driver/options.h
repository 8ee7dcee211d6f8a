// The command line: the usage and version requests, and the options value the run
// works from, read once: the target, the second file name, the option state and
// whether the target is to be replaced.
#ifndef PELTRAK_DRIVER_OPTIONS_H_
#define PELTRAK_DRIVER_OPTIONS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "text/console.h"

namespace peltrak {

/// Which option came last in arguments 2 and 3: the last one decides.
enum class ExecFlag {
  kNoOption,       // no option was given
  kDecoder,        // /i: run the decoder at the end
  kUnknownOption,  // an option the program does not know: the run is refused
};

/// What the command line asks for.
struct Options {
  std::string target;                      // argument 1
  std::optional<std::string> second_name;  // the file to try for the remainder first, if any
  ExecFlag exec_flag = ExecFlag::kNoOption;
  bool keep_target = false;  // a second file name was given: the target is not replaced
  bool dry_run = false;      // -n or --dry-run: change nothing, say what would be done
  std::vector<std::string> unknown_options;  // options the program does not know, in order
};

/// True when `arg` has an option's form: "/" and a text with no further "/" (a path such as
/// /home/me/MAIL.LOG is a file name), or "-" and at least one more character.
bool is_option(const std::string& arg);

/// True when the arguments (command name first) ask for the usage screen: none given, or
/// argument 1 is /? /h /H -? -h -H (first two characters examined) or --help.
bool asks_for_usage(const std::vector<std::string>& args);

/// True when argument 1 is exactly --help or -h: the usage screen, then the options Peltrak
/// adds, as a GNU tool answers; every other spelling shows the usage screen alone.
bool asks_for_help(const std::vector<std::string>& args);

/// True when argument 1 is --version or -V.
bool asks_for_version(const std::vector<std::string>& args);

/// True when `arg` asks for a dry run: -n or --dry-run.
bool is_dry_run_option(const std::string& arg);

/// Takes every -n and --dry-run out of the arguments (command name first), wherever they
/// stand, so that the rest reads as the command without them; true when there was one.
bool take_dry_run_options(std::vector<std::string>& args);

/// The largest number of arguments a run takes (the command name not counted): the target,
/// a second file name and one option.
inline constexpr std::size_t kMostArguments = 3;

/// True when more arguments are given (command name first) than a run takes.
bool has_too_many_arguments(const std::vector<std::string>& args);

/// Reads the arguments (command name first, argument 1 given, at most kMostArguments, the
/// dry-run options already taken out; `dry_run` tells whether there was one). Arguments 2 and
/// 3 are scanned for options, each by its second character: /i or -i (/inst too) sets the
/// decoder flag; any other option prints "\n You can not use this option!", sets the
/// unknown-option flag and is listed in unknown_options, on which the run is refused before
/// anything is read. An option names no file.
/// With two arguments the second is the second file name unless it is an option; with three,
/// argument 2 is, unless it is an option, and the target is not replaced either way.
Options parse_options(const std::vector<std::string>& args, bool dry_run, Console& console);

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_OPTIONS_H_
