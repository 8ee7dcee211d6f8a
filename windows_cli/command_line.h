// Splitting a raw command line into arguments, as the MS-DOS start-up code does.
//
// Used on Windows, where a program receives its command line as one string; kept
// free of any system call so that every build compiles and tests it. The bytes are in
// a code page given by its lead bytes (the system's ANSI code page on Windows): a lead
// byte and the byte after it form one character, so a trail byte that happens to be
// 0x5C ('\') or 0x22 ('"') never counts as one of those.
#ifndef PELTRAK_WINDOWS_CLI_COMMAND_LINE_H_
#define PELTRAK_WINDOWS_CLI_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

#include "names/names.h"

namespace peltrak {

/// The arguments of `line`, command name first. Blanks and tabs separate arguments; a
/// double quote opens or closes a quoted section (in which blanks and tabs are part of
/// the argument) and is dropped; n backslashes before a double quote give n/2
/// backslashes, and the quote is a literal character when n is odd; other backslashes
/// stay; a byte of `lead` and the byte after it are copied as a pair. Nothing is
/// expanded: "*.LOG" stays as it is.
std::vector<std::string> split_command_line(std::string_view line,
                                            const LeadBytes& lead = shift_jis_lead_bytes());

/// The command line that split_command_line turns back into `args`: each argument as it
/// is, or in double quotes when it is empty or holds a blank, a tab or a quote.
std::string join_command_line(const std::vector<std::string>& args,
                              const LeadBytes& lead = shift_jis_lead_bytes());

}  // namespace peltrak

#endif  // PELTRAK_WINDOWS_CLI_COMMAND_LINE_H_
