// Line-count fields: the bracketed count of lines that a header line announces,
// "[" then, a few columns on, a blank and a lower-case "l".
#ifndef PELTRAK_EXTRACTOR_REPORT_LINE_COUNT_H_
#define PELTRAK_EXTRACTOR_REPORT_LINE_COUNT_H_

#include <cstdint>
#include <optional>

#include "extractor/pass_state.h"
#include "platform/console.h"

namespace peltrak {

/// A line-count field: the "[" column and the column of the blank before "l".
struct CountField {
  std::size_t open;
  std::size_t blank;
};

/// The first field whose "[" stands in columns `first` to `last` and whose blank stands at
/// most `reach` columns after it.
std::optional<CountField> find_count_field(const LineView& line, std::size_t first,
                                           std::size_t last, std::size_t reach);

/// The value of a field's number text: blanks and tabs skipped, a sign, then digits.
std::int64_t convert_count(const LineView& line, const CountField& field);

/// Reports the counts of `prev`: the header count when `header_found`, then the volume count
/// while `multi_volume` is 1 (setting it to -1 once reported). Sets `count_width` from the
/// header count only.
void report_line_count(const LineView& prev, bool header_found, PassState& pass, Console& console);

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_REPORT_LINE_COUNT_H_
