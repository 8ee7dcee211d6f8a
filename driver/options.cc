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

namespace peltrak {

namespace {

// Scans arguments 2 and 3 for options, setting the options' exec_flag, printing a message for
// each option the program does not know and listing it; true when argument 2 was an option.
bool scan_options(const std::vector<std::string>& args, Options& options, Console& console) {
  bool second_is_option = false;
  for (std::size_t i = 2; i <= 3 && i < args.size(); ++i) {
    if (!is_option(args[i])) continue;
    if (args[i].size() >= 2 && (args[i][1] == 'i' || args[i][1] == 'I')) {
      options.exec_flag = ExecFlag::kDecoder;
    } else {
      console.write("\n You can not use this option!");
      options.exec_flag = ExecFlag::kUnknownOption;
      options.unknown_options.push_back(args[i]);
    }
    if (i == 2) second_is_option = true;
  }
  return second_is_option;
}

}  // namespace

bool is_option(const std::string& arg) {
  if (arg.size() >= 1 && arg[0] == '/') return arg.find('/', 1) == std::string::npos;
  return arg.size() >= 2 && arg[0] == '-';
}

bool asks_for_usage(const std::vector<std::string>& args) {
  if (args.size() < 2) return true;
  const std::string& first = args[1];
  if (first == "--help") return true;
  if (!is_option(first) || first.size() < 2) return false;
  return first[1] == '?' || first[1] == 'h' || first[1] == 'H';
}

bool asks_for_help(const std::vector<std::string>& args) {
  return args.size() >= 2 && (args[1] == "--help" || args[1] == "-h");
}

bool asks_for_version(const std::vector<std::string>& args) {
  return args.size() >= 2 && (args[1] == "--version" || args[1] == "-V");
}

bool is_dry_run_option(const std::string& arg) {
  return arg == "-n" || arg == "--dry-run";
}

bool take_dry_run_options(std::vector<std::string>& args) {
  if (args.empty()) return false;
  auto first_option = std::remove_if(args.begin() + 1, args.end(), is_dry_run_option);
  bool dry_run = first_option != args.end();
  args.erase(first_option, args.end());
  return dry_run;
}

bool has_too_many_arguments(const std::vector<std::string>& args) {
  return args.size() > kMostArguments + 1;
}

Options parse_options(const std::vector<std::string>& args, bool dry_run, Console& console) {
  Options options;
  options.dry_run = dry_run;
  options.target = args[1];
  bool second_is_option = scan_options(args, options, console);
  bool two_or_three = args.size() == 3 || args.size() == 4;
  if (two_or_three && !second_is_option) options.second_name = args[2];
  options.keep_target = (args.size() == 3 && !second_is_option) || args.size() == 4;
  return options;
}

}  // namespace peltrak
