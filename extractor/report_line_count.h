// Line-count fields: the bracketed count of lines that a header line announces,
// "[" then, a few columns on, a blank and a lower-case "l".
#ifndef PELTRAK_EXTRACTOR_REPORT_LINE_COUNT_H_
#define PELTRAK_EXTRACTOR_REPORT_LINE_COUNT_H_

#include <cstdint>
#include <optional>

#include "extractor/column_window.h"
#include "extractor/pass_state.h"
#include "text/console.h"

namespace peltrak {

/// A line-count field: the "[" column and the column of the blank before "l".
struct CountField {
  std::size_t open;
  std::size_t blank;
};

/// Where the header count scan looks for a field's "[", and at most how many columns after it
/// the blank stands: a header count is at most four characters.
inline constexpr ColumnWindow kHeaderCountColumns{5, 74};
inline constexpr std::size_t kHeaderCountReach = 6;
/// Where the volume count scan looks for a field's "[", and the reach of its blank.
inline constexpr ColumnWindow kVolumeCountColumns{3, 30};
inline constexpr std::size_t kVolumeCountReach = 11;

/// The first field whose "[" stands in the columns `window` and whose blank stands at most
/// `reach` columns after it.
std::optional<CountField> find_count_field(const LineView& line, ColumnWindow window,
                                           std::size_t reach);

/// The value of a field's number text: blanks and tabs skipped, a sign, then digits.
std::int64_t convert_count(const LineView& line, const CountField& field);

/// The header count scan: reports the count of the header line `header`, whose "[" stands in
/// kHeaderCountColumns, or anywhere from their first when `whole_line`, and sets `count_width`
/// (from -1 to kHeaderCountReach - 2); after a multi-volume header announces the posting as
/// one.
void report_header_count(const LineView& header, bool whole_line, PassState& pass,
                         Console& console);

/// The volume count scan, while `volume_state` is kCountPending: reports the count of `line`
/// as the volume's and sets `volume_state` to kCountReported once it is found.
void report_volume_count(const LineView& line, PassState& pass, Console& console);

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_REPORT_LINE_COUNT_H_
