// The decoder step; see decoder.h.
//
// The interpreter is the program COMSPEC names, with "/c"; when COMSPEC is unset or
// its program cannot be started, the platform's own interpreter. The console is
// flushed first, so that everything printed so far comes before the decoder's output.
// A decoder that fails, or an interpreter that cannot start, fails the run: the user
// asked for the decoded files and does not have them.
#include "driver/decoder.h"

#include <vector>

namespace peltrak {

namespace {

// The decoder in `dir`, or empty: where the interpreter tries extensions, the first file
// "ish" with one of them, in their order, as the interpreter would run it; elsewhere a regular
// file ish.com or an executable file ish.
std::string decoder_in(Platform& platform, const std::string& dir,
                       const std::vector<std::string>& extensions) {
  for (const std::string& extension : extensions)
    if (auto ish = platform.find_entry(dir, "ish" + extension);
        ish && platform.is_regular_file(*ish))
      return *ish;
  if (!extensions.empty()) return {};
  if (auto com = platform.find_entry(dir, "ish.com"); com && platform.is_regular_file(*com))
    return *com;
  if (auto ish = platform.find_entry(dir, "ish"); ish && platform.is_executable_file(*ish))
    return *ish;
  return {};
}

// The entries of PATH, empty ones left out.
std::vector<std::string> path_entries(Platform& platform) {
  std::vector<std::string> entries;
  std::optional<std::string> path = platform.get_env("PATH");
  if (!path) return entries;
  std::size_t start = 0;
  char separator = platform.path_list_separator();
  while (start <= path->size()) {
    std::size_t end = path->find(separator, start);
    if (end == std::string::npos) end = path->size();
    if (end > start) entries.push_back(path->substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

}  // namespace

std::string find_decoder(Platform& platform) {
  const std::vector<std::string> extensions = platform.program_extensions();
  std::string found = decoder_in(platform, platform.current_directory(), extensions);
  if (!found.empty()) return found;
  for (const std::string& dir : path_entries(platform)) {
    found = decoder_in(platform, dir, extensions);
    if (!found.empty()) return found;
  }
  return {};
}

bool run_decoder(Platform& platform, Console& console, bool found_blocks) {
  if (!found_blocks || find_decoder(platform).empty()) {
    console.write("\n Not found ISH.COM ....\n");
    return true;
  }
  console.write("\n");
  console.flush();
  OsError error;
  int status = -1;
  std::optional<std::string> comspec = platform.get_env("COMSPEC");
  if (comspec && !comspec->empty())
    status = platform.run_program(*comspec, {"/c", kDecoderCommand}, &error);
  if (status < 0) {
    std::vector<std::string> interpreter = platform.default_interpreter(kDecoderCommand);
    if (!interpreter.empty()) {
      std::vector<std::string> args(interpreter.begin() + 1, interpreter.end());
      status = platform.run_program(interpreter[0], args, &error);
    }
  }
  if (status < 0) {
    console.warn("I could not start a command interpreter for \"%s\" (%s)", kDecoderCommand,
                 error.failed() ? error.message.c_str() : "none was found");
    return false;
  }
  if (status != 0) {
    console.warn("the decoder \"%s\" failed (exit status %d)", kDecoderCommand, status);
    return false;
  }
  return true;
}

}  // namespace peltrak
