// The decoder step; see decoder.h.
//
// The interpreter is the program COMSPEC names, with "/c"; when COMSPEC is unset or
// its program cannot be started, the platform's own interpreter (command.com on
// Windows); when that cannot be started either, the platform's fallback (cmd.exe on
// Windows, which 64-bit systems have in place of command.com), with a word on
// standard error. PATH is read as the interpreter reads it. The console is
// flushed first, so that everything printed so far comes before the decoder's output.
// A log that held no posting has nothing to decode, so no decoder is looked for; nor is one
// when every posting stayed in the remainder: "ish *.i*" would find no file of this run, and
// fail, or decode the files of an earlier one.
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

// The entries of PATH as the interpreter reads them, empty ones left out.
std::vector<std::string> path_entries(Platform& platform) {
  std::optional<std::string> path = platform.get_env("PATH");
  if (!path) return {};
  return platform.path_entries(*path);
}

// Runs the interpreter `interpreter` (the program, then its arguments).
Result<int> run_interpreter(Platform& platform, const std::vector<std::string>& interpreter) {
  std::vector<std::string> args(interpreter.begin() + 1, interpreter.end());
  return platform.run_program(interpreter[0], args);
}

// Runs the decoder command through the interpreter COMSPEC names, else through the platform's
// own, else (on Windows, where command.com may be missing or unable to start) through its
// fallback, saying so: its exit status, or why none could be started (no message: none was
// found).
Result<int> run_through_interpreter(Platform& platform, Console& console,
                                    const std::string& command) {
  OsError error{ErrorKind::kNotFound, ""};
  std::optional<std::string> comspec = platform.get_env("COMSPEC");
  if (comspec && !comspec->empty()) {
    Result<int> status = platform.run_program(*comspec, {"/c", command});
    if (status.ok()) return status;
    error = status.error();
  }
  std::vector<std::string> interpreter = platform.default_interpreter(command);
  if (!interpreter.empty()) {
    Result<int> status = run_interpreter(platform, interpreter);
    if (status.ok()) return status;
    error = status.error();
  }
  std::vector<std::string> fallback = platform.fallback_interpreter(command);
  if (fallback.empty()) return error;
  console.warn("command.com can not be started; using cmd.exe");
  console.flush_warnings();
  return run_interpreter(platform, fallback);
}

}  // namespace

std::string decoder_command(const std::vector<std::string>& late_volumes) {
  std::string command = kDecoderCommand;
  for (const std::string& pattern : late_volumes) command += " " + pattern;
  return command;
}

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

DecoderOutcome run_decoder(Platform& platform, Console& console, DecoderWork work,
                           const std::vector<std::string>& late_volumes) {
  DecoderOutcome outcome;
  if (work == DecoderWork::kNoPosting) return outcome;
  if (work == DecoderWork::kNoIshFile) {
    outcome.kind = DecoderOutcome::Kind::kNoIshFile;
    return outcome;
  }
  outcome.kind = DecoderOutcome::Kind::kNotFound;
  if (find_decoder(platform).empty()) return outcome;
  console.write("\n");
  console.flush();
  outcome.command = decoder_command(late_volumes);
  Result<int> status = run_through_interpreter(platform, console, outcome.command);
  if (!status.ok()) {
    outcome.kind = DecoderOutcome::Kind::kNoInterpreter;
    outcome.why = status.error();
  } else if (status.value() != 0) {
    outcome.kind = DecoderOutcome::Kind::kFailed;
    outcome.status = status.value();
  } else {
    outcome.kind = DecoderOutcome::Kind::kDecoded;
  }
  return outcome;
}

}  // namespace peltrak
