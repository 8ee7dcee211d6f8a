// Block header recognition; see recognise_header.h.
//
// A header line begins with "[", with ESC or with "<<< "; the line after it begins
// with "!!" or "##" (a single file) or, after "<<< " only, with "===" (a volume of
// a multi-volume posting). The kind decides the block mode and the columns in which
// the file name is looked for.
#include "extractor/recognise_header.h"

namespace peltrak {

namespace {

constexpr char kEsc = 0x1B;

// The kind of header line `prev` could be, judged by its first columns alone.
int header_line_kind(const LineView& prev) {
  if (prev.has(0, '[')) return kBracketHeader;
  if (prev.has(0, kEsc)) return kEscHeader;
  if (prev.begins_with("<<< ")) return kAngleHeader;
  return kNoHeader;
}

// True when `cur` completes a single-file header.
bool completes_single(const LineView& cur) {
  return cur.begins_with("!!") || cur.begins_with("##");
}

}  // namespace

int recognise_header(const LineView& prev, const LineView& cur, RunState& run, PassState& pass) {
  int kind = header_line_kind(prev);
  if (kind == kNoHeader) return kNoHeader;
  bool single = completes_single(cur);
  bool volume = kind == kAngleHeader && cur.begins_with("===");
  if (!single && !volume) return kNoHeader;

  run.ch = 1;
  run.block_mode = kind == kAngleHeader ? 1 : 2;
  pass.multi_volume = volume ? 1 : 0;
  pass.name_start = kind == kEscHeader ? 5 : 4;
  pass.dot_first = pass.name_start + 1;
  pass.dot_last = pass.name_start + 8;
  return kind;
}

}  // namespace peltrak
