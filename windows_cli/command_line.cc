// Splitting a raw command line; see command_line.h.
#include "windows_cli/command_line.h"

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
std::string take_argument(std::string_view line, std::size_t* at, const LeadBytes& lead) {
  std::string arg;
  bool quoted = false;
  while (*at < line.size()) {
    char c = line[*at];
    if (is_blank(c) && !quoted) break;
    if (lead.is_lead(c) && *at + 1 < line.size()) {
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

// True when `arg` must be quoted: it is empty or holds a blank, a tab or a quote.
bool needs_quotes(const std::string& arg, const LeadBytes& lead) {
  if (arg.empty()) return true;
  for (std::size_t at = 0; at < arg.size(); ++at) {
    if (lead.is_lead(arg[at]))
      ++at;
    else if (is_blank(arg[at]) || arg[at] == '"')
      return true;
  }
  return false;
}

// Appends `arg` in double quotes, with each quote escaped and the backslashes before a
// quote, or before the closing quote, doubled.
void append_quoted(const std::string& arg, const LeadBytes& lead, std::string* line) {
  line->push_back('"');
  std::size_t at = 0;
  while (at < arg.size()) {
    if (lead.is_lead(arg[at]) && at + 1 < arg.size()) {
      line->append(arg, at, 2);
      at += 2;
    } else if (arg[at] == '\\') {
      std::size_t run = 0;
      while (at + run < arg.size() && arg[at + run] == '\\') ++run;
      at += run;
      bool before_quote = at == arg.size() || arg[at] == '"';
      line->append(before_quote ? 2 * run : run, '\\');
    } else {
      if (arg[at] == '"') line->push_back('\\');
      line->push_back(arg[at++]);
    }
  }
  line->push_back('"');
}

}  // namespace

std::string join_command_line(const std::vector<std::string>& args, const LeadBytes& lead) {
  std::string line;
  for (const std::string& arg : args) {
    if (!line.empty()) line.push_back(' ');
    if (needs_quotes(arg, lead))
      append_quoted(arg, lead, &line);
    else
      line.append(arg);
  }
  return line;
}

std::vector<std::string> split_command_line(std::string_view line, const LeadBytes& lead) {
  std::vector<std::string> args;
  std::size_t at = 0;
  for (;;) {
    while (at < line.size() && is_blank(line[at])) ++at;
    if (at == line.size()) break;
    args.push_back(take_argument(line, &at, lead));
  }
  return args;
}

}  // namespace peltrak
