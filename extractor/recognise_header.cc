// Block header recognition; see recognise_header.h.
//
// Each row of kHeaderForms is tried in turn on the pair: its prefix, where its opening
// says, then its completion. A title in colour is read once without its colour
// sequences, and every row that opens after colour is tried on that reading. The
// encoder's rows read the title and its Part line as the encoder writes them; the
// lines a header announces are read only once the pair is known to be a header.
#include "extractor/recognise_header.h"

#include "extractor/encoder_lines.h"

namespace peltrak {

namespace {

// True when `cur` completes the header line `line` as `completion` asks.
bool completes(Completion completion, const LineView& line, const LineView& cur) {
  switch (completion) {
    case Completion::kSingleFile:
      return cur.begins_with("!!") || cur.begins_with("##");
    case Completion::kVolume:
      return cur.begins_with("===");
    case Completion::kPartLine:
      return encoder_title_name(line) && read_part_line(cur);
  }
  return false;
}

// The lines the header of `form`, the pair (`line`, `cur`), announces for its file; -1 when
// it announces none.
std::int64_t announced_lines(const HeaderForm& form, const LineView& line, const LineView& cur) {
  if (form.announcement == Announcement::kFromPartLine) {
    if (std::optional<PartLine> part = read_part_line(cur)) return part->lines;
  } else if (form.announcement == Announcement::kFromTitle) {
    if (std::optional<EncoderTitle> title = read_encoder_title(line)) return title->lines;
  }
  return -1;
}

// The header of `form` whose header line, as read, is `line`, completed by `cur`.
Header header_of(const HeaderForm& form, const LineView& line, const LineView& cur) {
  Header header;
  header.form = &form;
  header.line = line;
  header.name = form.name;
  header.volume = form.completion != Completion::kSingleFile;
  header.posting.coloured = form.opening == Opening::kAfterColour;
  header.posting.encoder_volume = form.completion == Completion::kPartLine;
  header.posting.part_line_next = header.posting.encoder_volume;
  header.posting.announced = announced_lines(form, line, cur);
  return header;
}

}  // namespace

std::optional<Header> recognise_header(const LineView& prev, const LineView& cur) {
  LineView title = without_leading_colour(prev);
  bool coloured = title.size != prev.size;
  for (const HeaderForm& form : kHeaderForms) {
    bool after_colour = form.opening == Opening::kAfterColour;
    if (after_colour && !coloured) continue;
    const LineView& line = after_colour ? title : prev;
    if (line.begins_with(form.prefix) && completes(form.completion, line, cur))
      return header_of(form, line, cur);
  }
  return std::nullopt;
}

void enter_block(const Header& header, RunState& run, PassState& pass) {
  run.found_header = true;
  run.block_mode = header.form->block;
  pass.volume_state = header.volume ? VolumeState::kCountPending : VolumeState::kSingle;
  pass.posting = header.posting;
}

}  // namespace peltrak
