// Block header recognition; see recognise_header.h.
//
// A header line begins with "[", with ESC or with "<<< "; the line after it begins
// with "!!" or "##" (a single file) or, after "<<< " only, with "===" (a volume of
// a multi-volume posting). The kind decides the block mode and the columns in which
// the file name is looked for.
#include "extractor/recognise_header.h"

namespace peltrak {

namespace {

// The kind of header line `prev` could be, judged by its first columns alone.
HeaderKind header_line_kind(const LineView& prev) {
  if (prev.has(0, '[')) return HeaderKind::kBracket;
  if (prev.has(0, kEsc)) return HeaderKind::kEscape;
  if (prev.begins_with("<<< ")) return HeaderKind::kAngle;
  return HeaderKind::kNone;
}

// True when `cur` completes a single-file header.
bool completes_single(const LineView& cur) {
  return cur.begins_with("!!") || cur.begins_with("##");
}

}  // namespace

HeaderKind recognise_header(const LineView& prev, const LineView& cur, RunState& run,
                            PassState& pass) {
  HeaderKind kind = header_line_kind(prev);
  if (kind == HeaderKind::kNone) return kind;
  bool single = completes_single(cur);
  bool volume = kind == HeaderKind::kAngle && cur.begins_with("===");
  if (!single && !volume) return HeaderKind::kNone;

  run.ch = true;
  run.block_mode = kind == HeaderKind::kAngle ? BlockMode::kAngle : BlockMode::kBracket;
  pass.multi_volume = volume ? 1 : 0;
  pass.name_start = kind == HeaderKind::kEscape ? 5 : 4;
  pass.dot_first = pass.name_start + 1;
  pass.dot_last = pass.name_start + 8;
  return kind;
}

}  // namespace peltrak
