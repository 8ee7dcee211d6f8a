// The command line; see options.h.
//
// MS-DOS options begin with "/", but on Unix so does every absolute path, so a
// "/" argument is an option only when it holds no further "/". The Unix forms
// "-i", "-h" and "--help" are accepted beside them; a lone "-" is a file name.
// "-n" and "--dry-run" have no "/" form: "/n" stays an option the program does not
// know, as it always was. An option it does not know ("--help" after the file name, a
// misspelt dry run) stops the run before anything is read: going on would do what the
// user did not ask for, such as replacing the log when help or a dry run was meant.
// A dry-run option is taken out wherever it stands; a command line that then holds more
// than three arguments is refused whole, since reading only some of them would drop a
// name the user gave.
#include "driver/options.h"

#include <algorithm>
#include <cctype>

namespace peltrak {

namespace {

// Every option, in the order the usage screen lists them after its own and the order they
// are matched in: -h is help before it is taken for /h.
// clang-format off
constexpr OptionRow kOptions[] = {
    // spellings          match                   place
    //  sets                    first added, and what the list after the usage screen says
    {{"/i", "-i"},        OptionMatch::kByLetter, OptionPlace::kAfterTheFile,
     OptionEffect::kDecoder, 1, "the same as /i"},
    {{"-n", "--dry-run"}, OptionMatch::kWhole,    OptionPlace::kAnywhere,
     OptionEffect::kDryRun,  0, "in any place: change nothing and start no decoder; show\n"
                                "the same report, then the files the run would write"},
    {{"-V", "--version"}, OptionMatch::kWhole,    OptionPlace::kFirstArgument,
     OptionEffect::kVersion, 0, "as the first argument: show the version and the licence"},
    {{"-h", "--help"},    OptionMatch::kWhole,    OptionPlace::kFirstArgument,
     OptionEffect::kHelp,    0, "as the first argument: show this screen (exit status 0)"},
    {{"/?", "/h"},        OptionMatch::kByLetter, OptionPlace::kFirstArgument,
     OptionEffect::kUsage,   2, ""},
};
// clang-format on

// True when `arg` has an option's form: "/" and a text with no further "/" (a path such as
// /home/me/MAIL.LOG is a file name), or "-" and at least one more character.
bool is_option(const std::string& arg) {
  if (arg.size() >= 1 && arg[0] == '/') return arg.find('/', 1) == std::string::npos;
  return arg.size() >= 2 && arg[0] == '-';
}

// True when `arg` is one of the spellings of `row`, as the row matches them.
bool matches(const OptionRow& row, const std::string& arg) {
  for (std::string_view spelling : row.spellings) {
    if (row.match == OptionMatch::kWhole && arg == spelling) return true;
    if (row.match == OptionMatch::kByLetter && is_option(arg) && arg.size() >= 2 &&
        std::tolower(static_cast<unsigned char>(arg[1])) == spelling[1])
      return true;
  }
  return false;
}

// The first option that `arg` is among those that may stand at `place`; none when it is
// none of them.
const OptionRow* find_option(const std::string& arg, OptionPlace place) {
  for (const OptionRow& row : kOptions)
    if (row.place == place && matches(row, arg)) return &row;
  return nullptr;
}

// Sets in `options` what the option `row` sets.
void apply(const OptionRow& row, Options& options) {
  switch (row.sets) {
    case OptionEffect::kDecoder:
      options.run_decoder = true;
      break;
    case OptionEffect::kDryRun:
      options.dry_run = true;
      break;
    case OptionEffect::kVersion:
      options.asked = Asked::kVersion;
      break;
    case OptionEffect::kHelp:
      options.asked = Asked::kHelp;
      break;
    case OptionEffect::kUsage:
      options.asked = Asked::kUsage;
      break;
  }
}

// Takes out of `args` (command name first) every option that may stand anywhere, setting
// what it sets.
void take_options_from_anywhere(std::vector<std::string>& args, Options& options) {
  if (args.empty()) return;
  auto taken = std::remove_if(args.begin() + 1, args.end(), [&options](const std::string& arg) {
    const OptionRow* row = find_option(arg, OptionPlace::kAnywhere);
    if (row) apply(*row, options);
    return row != nullptr;
  });
  args.erase(taken, args.end());
}

// Reads arguments 2 and 3 as options or file names: sets what a known option sets and lists
// one the program does not know; the second file name when one was given.
void read_after_the_file(const std::vector<std::string>& args, Options& options) {
  bool second_is_option = false;
  for (std::size_t i = 2; i <= 3 && i < args.size(); ++i) {
    if (!is_option(args[i])) continue;
    if (const OptionRow* row = find_option(args[i], OptionPlace::kAfterTheFile)) {
      apply(*row, options);
    } else {
      options.unknown_options.push_back(args[i]);
    }
    if (i == 2) second_is_option = true;
  }
  bool two_or_three = args.size() == 3 || args.size() == 4;
  if (two_or_three && !second_is_option) options.second_name = args[2];
  options.keep_target = (args.size() == 3 && !second_is_option) || args.size() == 4;
  if (!options.unknown_options.empty()) options.asked = Asked::kUnknownOptions;
}

}  // namespace

std::span<const OptionRow> option_table() {
  return kOptions;
}

std::string run_options_named() {
  std::string named;
  for (const OptionRow& row : kOptions) {
    if (row.place == OptionPlace::kFirstArgument) continue;
    named += named.empty() ? "" : ", and ";
    named += std::string(row.spellings[0]) + " or " + std::string(row.spellings[1]);
  }
  return named;
}

Options read_command_line(std::vector<std::string> args) {
  Options options;
  take_options_from_anywhere(args, options);
  if (args.size() < 2) {
    options.asked = Asked::kUsage;
    return options;
  }
  if (const OptionRow* row = find_option(args[1], OptionPlace::kFirstArgument)) {
    apply(*row, options);
    return options;
  }
  options.target = args[1];
  if (args.size() > kMostArguments + 1) {
    options.asked = Asked::kTooManyArguments;
    options.extra_arguments.assign(args.begin() + kMostArguments + 1, args.end());
    return options;
  }
  read_after_the_file(args, options);
  return options;
}

}  // namespace peltrak
