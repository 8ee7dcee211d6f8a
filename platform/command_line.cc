// Splitting a raw command line; see command_line.h.
#include "platform/command_line.h"

namespace peltrak {

namespace {

// True for the two bytes that separate arguments outside quotes.
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Appends the run of backslashes at `*at` to `arg`: all of them, or half of them before a
// double quote, with the quote itself when the count is odd (it is then escaped).
void take_backslashes(std::string_view line, std::size_t* at, std::string* arg) {
  std::size_t count = 0;
  while (*at < line.size() && line[*at] == '\\') {
    ++count;
    ++*at;
  }
  if (*at == line.size() || line[*at] != '"') {
    arg->append(count, '\\');
    return;
  }
  arg->append(count / 2, '\\');
  if (count % 2 == 0) return;  // the quote opens or closes a section
  arg->push_back('"');
  ++*at;
}

// The argument that begins at `*at`; leaves `*at` on the blank after it or at the end.
std::string take_argument(std::string_view line, std::size_t* at) {
  std::string arg;
  bool quoted = false;
  while (*at < line.size()) {
    char c = line[*at];
    if (is_blank(c) && !quoted) break;
    if (is_shift_jis_lead(c) && *at + 1 < line.size()) {
      arg.append(line.substr(*at, 2));
      *at += 2;
    } else if (c == '\\') {
      take_backslashes(line, at, &arg);
    } else if (c == '"') {
      quoted = !quoted;
      ++*at;
    } else {
      arg.push_back(c);
      ++*at;
    }
  }
  return arg;
}

}  // namespace

bool is_shift_jis_lead(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> args;
  std::size_t at = 0;
  for (;;) {
    while (at < line.size() && is_blank(line[at])) ++at;
    if (at == line.size()) break;
    args.push_back(take_argument(line, &at));
  }
  return args;
}

}  // namespace peltrak
