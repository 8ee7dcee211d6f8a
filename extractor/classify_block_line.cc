// In-block classification; see classify_block_line.h.
//
// A volume mark is "(", one to six characters, "/" and a count. On a "---" line the
// count runs to the next ")" and is compared over its own length; on an ESC or "["
// line it is `count_width` characters, compared with three blank positions more.
// Both fields hold eight characters; a longer count, or one without its ")", is not
// closing.
#include "extractor/classify_block_line.h"

#include <cstring>

#include "extractor/report_line_count.h"

namespace peltrak {

namespace {

// The characters of a mark's number and of its count that are compared.
constexpr std::size_t kField = 8;
// The '/' of a mark stands two to seven columns after its "(".
constexpr std::size_t kMarkSlashReach = 7;

// The number, at most kMarkSlashReach - 1 characters, is copied into its field whole.
static_assert(kMarkSlashReach - 1 <= kField);
// An ESC or "[" line's count is compared over `count_width` + 3 characters, and the header
// count scan gives at most kHeaderCountReach - 2 for `count_width`: both stay in the fields.
static_assert(kHeaderCountReach - 2 + 3 <= kField);

// A 256-entry membership table of ISH_ALPHABET.
constexpr std::array<bool, 256> kIshStart = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : ISH_ALPHABET) table[c] = true;
  return table;
}();

// True when `c` is one of every fourth entry of ISH_ALPHABET from its first, 15 in all.
bool is_quarter_entry(char c) {
  for (std::size_t i = 0; i <= 56; i += 4)
    if (ISH_ALPHABET[i] == static_cast<unsigned char>(c)) return true;
  return false;
}

// The column of the count's closing ")" at or after `from`; none when the line lacks it.
std::size_t find_close_paren(const LineView& line, std::size_t from) {
  for (std::size_t i = from; i < line.size; ++i)
    if (line.data[i] == ')') return i;
  return line.size;
}

// Whether the mark with "(" at `open` and "/" at `slash` closes under `rule`.
bool is_closing_mark(const LineView& line, std::size_t open, std::size_t slash, MarkRule rule,
                     std::int16_t count_width) {
  char number[kField], count[kField];
  std::memset(number, ' ', kField);
  std::memset(count, ' ', kField);
  std::memcpy(number, line.data + open + 1, slash - open - 1);
  std::size_t compared;
  if (rule == MarkRule::kDashLine) {
    std::size_t close = find_close_paren(line, slash + 2);
    if (close == line.size) return false;
    compared = close - slash - 1;
    if (compared > kField) return false;
    std::memcpy(count, line.data + slash + 1, compared);
  } else {
    std::size_t width = count_width > 0 ? static_cast<std::size_t>(count_width) : 0;
    std::size_t left = line.size - slash - 1;
    std::memcpy(count, line.data + slash + 1, width < left ? width : left);
    compared = static_cast<std::size_t>(count_width + 3);
  }
  return std::memcmp(number, count, compared) == 0;
}

}  // namespace

bool find_volume_mark(const LineView& line, ColumnWindow window, MarkRule rule,
                      std::int16_t count_width, bool* closing, VolumeMark* at) {
  for (std::size_t c = window.first; c <= window.last && c < line.size; ++c) {
    if (line.data[c] != '(') continue;
    for (std::size_t s = c + 2; s <= c + kMarkSlashReach && s < line.size; ++s) {
      if (line.data[s] != '/') continue;
      *closing = is_closing_mark(line, c, s, rule, count_width);
      if (at) *at = VolumeMark{true, *closing, c, s};
      return true;
    }
  }
  return false;
}

Route classify_block_line(const LineView& prev, std::int16_t count_width, BlockMode& block_mode,
                          VolumeMark* mark) {
  bool closing = false;
  if (prev.begins_with("<<<")) return Route::kToBoth;
  if (prev.begins_with("---") &&
      find_volume_mark(prev, kDashMarkColumns, MarkRule::kDashLine, count_width, &closing, mark)) {
    if (closing) block_mode = BlockMode::kOutside;
    return Route::kToIsh;
  }
  if ((prev.has(0, kEsc) || prev.has(0, '[')) &&
      find_volume_mark(prev, kHeaderLineMarkColumns, MarkRule::kHeaderLine, count_width, &closing,
                       mark)) {
    if (closing) block_mode = BlockMode::kOutside;
    return Route::kToIsh;
  }
  if (prev.has(0, '!') && prev.size > 1 && is_quarter_entry(prev.data[1])) return Route::kToIsh;
  if (prev.begins_with("##")) return Route::kToIsh;
  // An ESC line with a '.' where an ESC header line's name ends.
  if (prev.has(0, kEsc)) {
    for (std::size_t col = kEscapeNameColumns.dot.first; col <= kEscapeNameColumns.dot.last; ++col)
      if (prev.has(col, '.')) return Route::kToIsh;
  }
  if (prev.size > 0) {
    unsigned char first = static_cast<unsigned char>(prev.data[0]);
    if (kIshStart[first] || first == '"') return Route::kToIsh;
  }
  return Route::kToRemainder;
}

LastLine classify_last_line(const LineView& last, std::int16_t count_width) {
  LastLine line;
  if (!last.begins_with("---")) return line;
  line.to_ish = true;
  bool closing = false;
  find_volume_mark(last, kDashMarkColumns, MarkRule::kDashLine, count_width, &closing, &line.mark);
  return line;
}

}  // namespace peltrak
