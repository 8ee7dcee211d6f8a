// The banner and the usage screen; see usage.h. The Japanese texts are kept as
// their Shift-JIS bytes (as an MS-DOS console shows them) and as UTF-8. The options Peltrak
// adds are listed from the option table (options.h).
#include "driver/usage.h"

#include <string>
#include <string_view>

#include "driver/options.h"

namespace peltrak {

namespace {

// "Name a text file here." in Shift-JIS and in UTF-8.
constexpr char kNameTextSjis[] =
    "\x83\x65\x83\x4C\x83\x58\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0"
    "\x8E\x77\x92\xE8\x82\xB7\x82\xE9\x8E\x96\x81\x42";
constexpr char kNameTextUtf8[] =
    "\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4"
    "\xE3\x83\xAB\xE3\x82\x92\xE6\x8C\x87\xE5\xAE\x9A\xE3\x81\x99\xE3\x82\x8B\xE4\xBA\x8B"
    "\xE3\x80\x82";
// "May be left out." in Shift-JIS and in UTF-8.
constexpr char kOptionalSjis[] = "\x8F\xC8\x97\xAA\x89\xC2\x94\x5C\x81\x42";
constexpr char kOptionalUtf8[] = "\xE7\x9C\x81\xE7\x95\xA5\xE5\x8F\xAF\xE8\x83\xBD\xE3\x80\x82";

// What the list of added options says of "-" as filename1, which is no option.
constexpr std::string_view kStandardInputText =
    "as filename1: read the log from standard input; a\n"
    "filename2 then takes the remainder";

// The width of the names' column in the list of added options.
constexpr std::size_t kNamesWidth = 16;

// Prints one entry of the list of added options: `names` in their column, then `text`, each
// of whose lines after the first begins under the first.
void print_added_option(const std::string& names, std::string_view text, Console& console) {
  std::size_t pad = names.size() < kNamesWidth ? kNamesWidth - names.size() : 1;
  std::string entry = "   " + names + std::string(pad, ' ');
  for (char c : text)
    entry += c == '\n' ? "\n   " + std::string(kNamesWidth, ' ') : std::string(1, c);
  console.write(entry + "\n");
}

}  // namespace

void print_banner(Console& console) {
  console.write(" Peltrak Ver 2.00  Free software by the Peltrak developers\n");
}

void print_version(Console& console) {
  console.write("peltrak 2.00\n");
  console.write("Free software under the MIT licence: see the file LICENSE in the sources, or\n");
  console.write("/usr/share/doc/peltrak/copyright where the package installs it.\n");
}

void print_usage(Console& console) {
  console.write("\n");
  console.write(" Usage  : PELTRAK filename1 [ filename2 ] [Option]\n");
  console.write("\n");
  console.write("        '  filename1  ' <- ");
  console.write_localized(kNameTextSjis, kNameTextUtf8);
  console.write("\n");
  console.write("        '[ filename2 ]' <- ");
  console.write_localized(kOptionalSjis, kOptionalUtf8);
  console.write(" \n");
  console.write("        '[ Option    ]'/i:Exec ish.com, /h:Show help \n");
}

void print_added_options(Console& console) {
  console.write("\n");
  console.write(" Options Peltrak adds:\n");
  for (const OptionRow& row : option_table()) {
    if (row.first_added >= row.spellings.size()) continue;
    std::string names;
    for (std::size_t i = row.first_added; i < row.spellings.size(); ++i)
      names += (names.empty() ? "" : ", ") + std::string(row.spellings[i]);
    print_added_option(names, row.added_text, console);
  }
  print_added_option("-", kStandardInputText, console);
}

}  // namespace peltrak
