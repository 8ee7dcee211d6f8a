// The command line: one table of the options (how each is spelt, where it may stand, what
// it sets), and the reading of the arguments by it into what the run works from: what is
// asked first (a run, the usage screen, the version, or a refusal), the target, the second
// file name, whether the target is to be replaced, and what the options set. The usage
// screen's added options and the refusal of an unknown option name the options from the
// same table.
#ifndef PELTRAK_DRIVER_OPTIONS_H_
#define PELTRAK_DRIVER_OPTIONS_H_

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace peltrak {

/// Where on the command line an option counts.
enum class OptionPlace {
  kFirstArgument,  // argument 1, in place of the file name; anywhere else it is unknown
  kAfterTheFile,   // argument 2 or 3; in argument 1 it is a file name
  kAnywhere,       // any argument: taken out before the rest is read
};

/// How an argument is matched against an option's spellings.
enum class OptionMatch {
  kWhole,     // the argument is the spelling, exactly
  kByLetter,  // an option's form ("/" or "-" first) with the spelling's second character, in
              // either case: /inst and -I are /i, as options always were known
};

/// What an option sets.
enum class OptionEffect {
  kDecoder,  // run the decoder at the end
  kDryRun,   // change nothing, say what would be done
  kVersion,  // show the version and the licence, status 0
  kHelp,     // show the usage screen and the options Peltrak adds, status 0
  kUsage,    // show the usage screen alone, status 1
};

/// One option of the command line.
struct OptionRow {
  std::array<std::string_view, 2> spellings;  // as typed; the MS-DOS form first where it has one
  OptionMatch match;
  OptionPlace place;
  OptionEffect sets;
  std::size_t first_added;      // the spellings from this one on are Peltrak's own, listed
                                // after the usage screen (2: none)
  std::string_view added_text;  // what that list says of them; further lines after "\n"
};

/// Every option Peltrak knows, in the order it lists them and matches them (the first row
/// that matches decides, so -h is help before it is /h).
std::span<const OptionRow> option_table();

/// The options a run takes after the file name, as a refusal names them: each one's
/// spellings joined by " or ", the options by ", and ".
std::string run_options_named();

/// What the command line asks for, in the order it is decided.
enum class Asked {
  kVersion,           // the version, before the banner
  kUsage,             // the usage screen alone (no argument, or /? /h and their like first)
  kHelp,              // the usage screen and the options Peltrak adds (--help or -h first)
  kTooManyArguments,  // more arguments than a run takes: refused before any option is judged
  kUnknownOptions,    // an option the program does not know in argument 2 or 3: refused
  kRun,               // the run
};

/// What the command line asks for, read once.
struct Options {
  Asked asked = Asked::kRun;
  std::string target;                      // argument 1
  std::optional<std::string> second_name;  // the file to try for the remainder first, if any
  bool keep_target = false;  // a second file name was given: the target is not replaced
  bool dry_run = false;      // change nothing, say what would be done
  bool run_decoder = false;  // run the decoder at the end
  std::vector<std::string> unknown_options;  // options the program does not know, in order
  std::vector<std::string> extra_arguments;  // those past the last a run can take
};

/// The largest number of arguments a run takes (the command name not counted): the target,
/// a second file name and one option.
inline constexpr std::size_t kMostArguments = 3;

/// Reads the arguments (command name first) by the option table. The options that may stand
/// anywhere are taken out first, so that the rest reads as the command without them. Then,
/// in this order: argument 1 asks for the version, help or the usage screen (none given is
/// the usage screen too); more than kMostArguments are refused; arguments 2 and 3 are each
/// an option that may stand there, one the program does not know (refused: an argument of an
/// option's form, "/" and a text with no further "/", or "-" and at least one more
/// character), or a file name. With two arguments the second is the second file name unless
/// it is an option; with three, argument 2 is, unless it is an option, and the target is not
/// replaced either way.
Options read_command_line(std::vector<std::string> args);

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_OPTIONS_H_
