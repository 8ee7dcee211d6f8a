// How the Windows console and standard handles take the program's text: the encoding
// of the usage screen's Japanese texts, the way to write to a handle, and the line ends
// of MS-DOS text mode.
//
// Decisions from code pages alone, free of any system call, so that every build compiles
// and tests them; the Windows platform asks the system for the code pages and follows them.
#ifndef PELTRAK_WINDOWS_CLI_CONSOLE_ENCODING_H_
#define PELTRAK_WINDOWS_CLI_CONSOLE_ENCODING_H_

#include <string>
#include <string_view>

namespace peltrak {

/// How the console wants the usage screen's Japanese texts.
enum class ConsoleEncoding {
  kShiftJis,
  kUtf8,
  kWide,  // the platform converts the text itself (a Windows console)
};

/// How a Windows console wants localised texts: by its output code page, 932 as Shift-JIS,
/// 65001 as UTF-8, any other through the wide-character write. Output that is no console
/// (a file or a pipe) gets the Shift-JIS bytes, as MS-DOS wrote them.
ConsoleEncoding windows_console_encoding(bool is_console, unsigned code_page);

/// How a Windows standard handle takes the program's text, which is in the ANSI code page.
enum class WindowsTextOutput {
  kTextFile,  // a file or a pipe: each LF goes out as CR LF, as MS-DOS text mode wrote it
  kBytes,     // a console whose code page is the ANSI code page: the bytes as they are
  kWide,      // a console of another code page: converted, so that names show as typed
};

/// The way to write to a standard handle: a console (`is_console`) of `console_code_page` on
/// a system whose ANSI code page is `ansi_code_page`, or a file or a pipe.
WindowsTextOutput windows_text_output(bool is_console, unsigned console_code_page,
                                      unsigned ansi_code_page);

/// `text` as a text-mode write puts it in a file: each LF as CR LF, every other byte as it is.
std::string with_dos_line_ends(std::string_view text);

}  // namespace peltrak

#endif  // PELTRAK_WINDOWS_CLI_CONSOLE_ENCODING_H_
