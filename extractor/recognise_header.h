// Block header recognition: a header is a pair of lines, the header line (the
// line under decision) and the line after it that completes it.
#ifndef PELTRAK_EXTRACTOR_RECOGNISE_HEADER_H_
#define PELTRAK_EXTRACTOR_RECOGNISE_HEADER_H_

#include "extractor/pass_state.h"

namespace peltrak {

/// The byte ESC, with which one form of header line begins.
inline constexpr char kEsc = 0x1B;

/// What kind of header line opens a block, if any.
enum class HeaderKind {
  kNone,
  kEscape,   // a line beginning with ESC
  kBracket,  // a line beginning with "["
  kAngle,    // a line beginning with "<<< "
};

/// A cheap first look on every pair: false when the pair cannot be a header, because its header
/// line does not open with "[", ESC or "<", or the line after it not with "!", "#", "=" or
/// "<" (an encoder's Part line).
/// Most pairs fail it and need no call of recognise_header.
inline bool may_be_header(const LineView& prev, const LineView& cur) {
  if (prev.size == 0 || cur.size == 0) return false;
  char first = prev.data[0];
  char next = cur.data[0];
  return (first == '[' || first == kEsc || first == '<') &&
         (next == '!' || next == '#' || next == '=' || next == '<');
}

/// Judges the pair (`prev`, `cur`). On a header sets `found_header`, `block_mode`, `volume_state`
/// and the name columns and the posting's form and returns its kind; otherwise changes nothing and
/// returns HeaderKind::kNone. A title line in the encoder's form followed by its Part line is
/// a volume; a colour sequence followed by "<<< " is judged as the line after the colour,
/// whose columns the name columns then count. Otherwise reads columns 0 to 3 of `prev` and 0
/// to 2 of `cur` only.
HeaderKind recognise_header(const LineView& prev, const LineView& cur, RunState& run,
                            PassState& pass);

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_RECOGNISE_HEADER_H_
