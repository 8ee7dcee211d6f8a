// How the Windows console takes the program's text; see console_encoding.h.
#include "windows_cli/console_encoding.h"

namespace peltrak {

// Picks how text goes out from the arguments alone, with no shared state or call order; output
// that is no console is settled before any code page counts.
ConsoleEncoding windows_console_encoding(bool is_console, unsigned code_page) {
  if (!is_console || code_page == 932) return ConsoleEncoding::kShiftJis;
  if (code_page == 65001) return ConsoleEncoding::kUtf8;
  return ConsoleEncoding::kWide;
}

WindowsTextOutput windows_text_output(bool is_console, unsigned console_code_page,
                                      unsigned ansi_code_page) {
  if (!is_console) return WindowsTextOutput::kTextFile;
  return console_code_page == ansi_code_page ? WindowsTextOutput::kBytes : WindowsTextOutput::kWide;
}

std::string with_dos_line_ends(std::string_view text) {
  std::string out;
  // Room for one LF in 16 bytes: 160 bytes reserve 170, and more than ten LFs only make the string
  // grow.
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // The byte before is not looked at, so CR LF becomes CR CR LF: convert a text once only.
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

}  // namespace peltrak
