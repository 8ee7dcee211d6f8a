// Block header recognition; see recognise_header.h.
//
// A header line begins with "[", with ESC or with "<<< "; the line after it begins
// with "!!" or "##" (a single file) or, after "<<< " only, with "===" (a volume of
// a multi-volume posting). The kind decides the block mode and the columns in which
// the file name is looked for.
//
// The encoder's lines come first: a title in its form followed by its Part line opens
// a volume, and a title in colour is read as the "<<< " line within the colour.
#include "extractor/recognise_header.h"

#include <optional>

#include "extractor/encoder_lines.h"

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

// Opens the block of the header, of `kind`, of a volume when `volume`.
void open_block(HeaderKind kind, bool volume, RunState& run, PassState& pass) {
  run.found_header = true;
  run.block_mode = kind == HeaderKind::kAngle ? BlockMode::kAngle : BlockMode::kBracket;
  pass.volume_state = volume ? VolumeState::kCountPending : VolumeState::kSingle;
  pass.name_start = kind == HeaderKind::kEscape ? 5 : 4;
  pass.dot_first = pass.name_start + 1;
  pass.dot_last = pass.name_start + 8;
}

// The posting of an encoder's title `title`, as a colour title when `coloured`, followed by
// `cur`; nothing when the pair is no header.
std::optional<PostingForm> encoder_posting(const LineView& title, bool coloured,
                                           const LineView& cur) {
  PostingForm form;
  form.coloured = coloured;
  if (encoder_title_name(title)) {
    if (std::optional<PartLine> part = read_part_line(cur)) {
      form.encoder_volume = true;
      form.part_line_next = true;
      form.announced = part->lines;
      return form;
    }
  }
  bool single = completes_single(cur);
  if (!single && !(coloured && cur.begins_with("==="))) return std::nullopt;
  if (!single) return form;
  if (std::optional<EncoderTitle> whole = read_encoder_title(title)) form.announced = whole->lines;
  return form;
}

}  // namespace

HeaderKind recognise_header(const LineView& prev, const LineView& cur, RunState& run,
                            PassState& pass) {
  LineView title = without_leading_colour(prev);
  bool coloured = title.size != prev.size && title.begins_with("<<< ");
  if (coloured || prev.begins_with("<<< ")) {
    if (std::optional<PostingForm> form = encoder_posting(title, coloured, cur)) {
      open_block(HeaderKind::kAngle, form->encoder_volume || cur.begins_with("==="), run, pass);
      pass.posting = *form;
      return HeaderKind::kAngle;
    }
    if (coloured) return HeaderKind::kNone;
  }
  HeaderKind kind = header_line_kind(prev);
  if (kind == HeaderKind::kNone) return kind;
  bool single = completes_single(cur);
  bool volume = kind == HeaderKind::kAngle && cur.begins_with("===");
  if (!single && !volume) return HeaderKind::kNone;
  open_block(kind, volume, run, pass);
  pass.posting = PostingForm{};
  return kind;
}

}  // namespace peltrak
