// Case folding as MS-DOS does it; see names.h.
#include "platform/names.h"

namespace peltrak {

namespace {
// One byte with A to Z made lower case.
char fold_byte(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

std::string fold_case(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = fold_byte(c);
  return folded;
}

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold_byte(a[i]) != fold_byte(b[i])) return false;
  return true;
}

bool is_shift_jis_lead(char c) {
  // char may be signed, and 0x81 would then compare as a negative number.
  unsigned char byte = static_cast<unsigned char>(c);
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool is_shift_jis_trail(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

std::size_t dos_name_offset(std::string_view path) {
  std::size_t offset = 0;
  for (std::size_t at = 0; at < path.size(); ++at) {
    char c = path[at];
    // A lead byte takes the next byte with it unchecked: in 83 5C 5C 41 the first 5C is skipped
    // and the second sets offset to 3. A lead byte at the very end just ends the loop.
    if (is_shift_jis_lead(c))
      ++at;  // the trail byte belongs to the character
    else if (c == '\\' || c == '/' || c == ':')
      offset = at + 1;
  }
  return offset;
}

std::string dos_join_path(std::string_view dir, std::string_view name) {
  std::string joined(dir);
  // An offset equal to the size means dir ends in a separator: "C:" gives 2, so "C:" and "A" make
  // "C:A".
  if (!dir.empty() && dos_name_offset(dir) != dir.size()) joined.push_back('\\');
  joined.append(name);
  return joined;
}

bool is_dos_device_name(std::string_view name) {
  // Only what precedes the first dot counts: "Con .txt" leaves "con ", and the loop below takes
  // off the blank.
  std::string base = fold_case(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  // The length is tested first, so base[3] exists; "com0" and "com10" both give false.
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace peltrak
