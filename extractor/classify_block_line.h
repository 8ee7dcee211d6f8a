// In-block classification: where a line inside an open block goes, and whether it
// ends the block with a closing volume mark.
#ifndef PELTRAK_EXTRACTOR_CLASSIFY_BLOCK_LINE_H_
#define PELTRAK_EXTRACTOR_CLASSIFY_BLOCK_LINE_H_

#include <array>
#include <cstdint>

#include "extractor/column_window.h"
#include "extractor/pass_state.h"
#include "extractor/recognise_header.h"
#include "extractor/volume_ledger.h"

namespace peltrak {

/// The 87 bytes with which an ish line may begin, in ascending order.
inline constexpr std::array<unsigned char, 87> ISH_ALPHABET = [] {
  std::array<unsigned char, 87> table{};
  std::size_t n = 0;
  for (int c = 0x21; c <= 0x7C; ++c) {
    if (c == 0x22 || c == 0x23 || c == 0x2E || c == 0x60 || c == 0x6F || c == 0x77 || c == 0x7B)
      continue;
    table[n++] = static_cast<unsigned char>(c);
  }
  table[n++] = 0xA1;
  table[n++] = 0xA3;
  return table;
}();

/// Which marks a volume-mark search accepts.
enum class MarkRule { kDashLine, kHeaderLine };

/// True when `line` holds a volume mark whose "(" stands in the columns `window`; `*closing`
/// tells whether its number matches its count under `rule` (`count_width`, as the header
/// count scan sets it, for kHeaderLine). With `at`, the mark's columns are kept there.
bool find_volume_mark(const LineView& line, ColumnWindow window, MarkRule rule,
                      std::int16_t count_width, bool* closing, VolumeMark* at = nullptr);

/// Where a "---" line's volume mark is looked for.
inline constexpr ColumnWindow kDashMarkColumns{5, 33};
/// Where the volume mark of a line beginning with ESC or "[" is looked for.
inline constexpr ColumnWindow kHeaderLineMarkColumns{5, 18};

/// The route of `prev` inside an open block; sets `block_mode` to kOutside when `prev` carries a
/// closing volume mark. With `mark`, the volume mark that decided, if any, is kept there.
Route classify_block_line(const LineView& prev, std::int16_t count_width, BlockMode& block_mode,
                          VolumeMark* mark = nullptr);

/// The last line of the log inside an open block, which has no line after it: it goes to the
/// block's file when it begins with "---", and ends the block when it carries a closing
/// volume mark there, as any "---" line does.
struct LastLine {
  bool to_ish = false;
  VolumeMark mark;  // its volume mark, if any
};

/// Classifies `last`, the last line of the log, inside an open block.
LastLine classify_last_line(const LineView& last, std::int16_t count_width);

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_CLASSIFY_BLOCK_LINE_H_
