// The command line; see options.h.
//
// MS-DOS options begin with "/", but on Unix so does every absolute path, so a
// "/" argument is an option only when it holds no further "/". The Unix forms
// "-i", "-h" and "--help" are accepted beside them; a lone "-" is a file name.
// "-n" and "--dry-run" have no "/" form: "/n" stays an option the program does not
// know, as it always was.
#include "driver/options.h"

namespace peltrak {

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

bool asks_for_version(const std::vector<std::string>& args) {
  return args.size() >= 2 && (args[1] == "--version" || args[1] == "-V");
}

bool is_dry_run_option(const std::string& arg) {
  return arg == "-n" || arg == "--dry-run";
}

bool take_dry_run_option(std::vector<std::string>& args) {
  bool dry_run = false;
  for (std::size_t i = 3; i >= 2; --i) {
    if (i < args.size() && is_dry_run_option(args[i])) {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      dry_run = true;
    }
  }
  return dry_run;
}

int scan_options(std::vector<std::string>& args, int& exec_flag, Console& console) {
  bool second_consumed = false;
  for (std::size_t i = 2; i <= 3 && i < args.size(); ++i) {
    if (!is_option(args[i])) continue;
    if (args[i].size() >= 2 && (args[i][1] == 'i' || args[i][1] == 'I')) {
      exec_flag = 1;
    } else {
      console.write("\n You can not use this option!");
      exec_flag = 2;
    }
    args[i].assign(1, ' ');  // consumed: names no file
    if (i == 2) second_consumed = true;
  }
  if (args.size() == 3 && !second_consumed) return 1;
  if (args.size() == 4) return 1;
  return 0;
}

}  // namespace peltrak
