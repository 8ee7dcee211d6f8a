// Line-count reports; see report_line_count.h.
//
// The header scan looks for "[" in columns 5 to 74 with the blank at most six
// columns on; the volume scan, for the count of one volume, in columns 3 to 30 with
// the blank at most eleven columns on. The number text lies between the column
// after "[" and the blank. It is converted as a 64-bit value, so a long volume count
// is printed as written rather than wrapped. A header whose name is longer than an
// 8.3 name may carry its field past column 74: its scan takes the whole line.
#include "extractor/report_line_count.h"

namespace peltrak {

std::optional<CountField> find_count_field(const LineView& line, ColumnWindow window,
                                           std::size_t reach) {
  for (std::size_t c = window.first; c <= window.last && c < line.size; ++c) {
    if (line.data[c] != '[') continue;
    for (std::size_t b = c + 1; b <= c + reach; ++b)
      if (line.has(b, ' ') && line.has(b + 1, 'l')) return CountField{c, b};
  }
  return std::nullopt;
}

std::int64_t convert_count(const LineView& line, const CountField& field) {
  std::size_t i = field.open + 2;
  std::size_t end = field.blank;
  while (i < end && (line.data[i] == ' ' || line.data[i] == '\t')) ++i;
  bool negative = false;
  if (i < end && (line.data[i] == '+' || line.data[i] == '-')) negative = line.data[i++] == '-';
  std::int64_t value = 0;
  for (; i < end && line.data[i] >= '0' && line.data[i] <= '9'; ++i)
    value = value * 10 + (line.data[i] - '0');
  return negative ? -value : value;
}

void report_header_count(const LineView& header, bool whole_line, PassState& pass,
                         Console& console) {
  ColumnWindow window = kHeaderCountColumns;
  if (whole_line) window.last = header.size;
  if (auto field = find_count_field(header, window, kHeaderCountReach)) {
    pass.count_width = static_cast<std::int16_t>(field->blank - field->open - 2);
    console.printf(" Line number of ish_file is %5lld lines.\n",
                   static_cast<long long>(convert_count(header, *field)));
    if (pass.volume_state == VolumeState::kCountPending)
      console.write(" This file is Multivolume file.");
  }
}

void report_volume_count(const LineView& line, PassState& pass, Console& console) {
  if (pass.volume_state != VolumeState::kCountPending) return;
  if (auto field = find_count_field(line, kVolumeCountColumns, kVolumeCountReach)) {
    console.printf(" (%5lld lines)\n", static_cast<long long>(convert_count(line, *field)));
    pass.volume_state = VolumeState::kCountReported;
  }
}

}  // namespace peltrak
