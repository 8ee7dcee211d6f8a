// Block header recognition; see recognise_header.h.
//
// Each row of kHeaderForms is tried in turn on the pair: its prefix, where its opening
// says, then its completion. A header line in colour is read once without its colour
// sequences, and every row that opens after colour is tried on that reading. A title in
// the encoder's form is left to the shape of its posting, whatever line follows it.
#include "extractor/recognise_header.h"

#include "extractor/encoder_lines.h"

namespace peltrak {

namespace {

// True when `cur` completes a header line as `completion` asks.
bool completes(const Completion& completion, const LineView& cur) {
  for (std::string_view prefix : completion.prefixes)
    if (!prefix.empty() && cur.begins_with(prefix)) return true;
  return false;
}

// The header of `form` whose header line, as read, is `line`.
Header header_of(const HeaderForm& form, const LineView& line) {
  Header header;
  header.form = &form;
  header.line = line;
  header.name = form.name;
  header.volume = form.completion->volume;
  header.posting.coloured = form.opening == Opening::kAfterColour;
  return header;
}

}  // namespace

std::optional<Header> recognise_header(const LineView& prev, const LineView& cur) {
  LineView title = without_leading_colour(prev);
  bool coloured = title.size != prev.size;
  if (read_encoder_title(title)) return std::nullopt;
  for (const HeaderForm& form : kHeaderForms) {
    bool after_colour = form.opening == Opening::kAfterColour;
    if (after_colour && !coloured) continue;
    const LineView& line = after_colour ? title : prev;
    if (line.begins_with(form.prefix) && completes(*form.completion, cur))
      return header_of(form, line);
  }
  return std::nullopt;
}

void enter_block(const Header& header, RunState& run, PassState& pass) {
  run.found_header = true;
  run.block_mode = BlockMode::kInside;
  pass.volume_state = header.volume ? VolumeState::kCountPending : VolumeState::kSingle;
  pass.posting = header.posting;
}

}  // namespace peltrak
