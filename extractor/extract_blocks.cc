// The extraction pass; see extract_blocks.h.
//
// A line is decided only once the line after it has been read, because a header
// is recognised by a pair of lines: each iteration reads the look-ahead,
// `line_buf`, runs the stages on the pair of the line read before it (`prev`, the
// line under decision) and the look-ahead, and writes out the line under decision.
// Both lines are read in place in the reader's buffer, which keeps the previous
// line valid until the next read, so the look-ahead costs no copy. The last line
// is never under decision: it goes through no stage, at the end of input.
// Lines are written in runs (TextWriter::add_to_run): the lines that go to one output one
// after another are copied there in one piece, as they lie in the reader's buffer, so the
// runs end before a read moves those bytes.
// A posting in the encoder's form announces the lines of its file: the pass counts
// the lines it writes there and says when a posting was cut off by the next header,
// or closed with another count.
#include "extractor/extract_blocks.h"

#include <optional>

#include "extractor/classify_block_line.h"
#include "extractor/encoder_lines.h"
#include "extractor/open_ish_file.h"
#include "extractor/recognise_header.h"
#include "extractor/report_line_count.h"
#include "extractor/report_unfinished.h"

namespace peltrak {

namespace {

// True when `line`, just written to the ish file of an encoder's posting, has the shape of
// one of its own lines: its title or Part line, a "---" line, or a data line as long as its
// first data line. A capture that dropped its line leaves other text (a modem's "NO
// CARRIER", the next message) in the block, which has none of these shapes as a rule.
bool is_own_line(const LineView& line, PostingForm& posting) {
  LineView bare = without_leading_colour(line);
  if (posting.written == 1 || bare.begins_with("---") || bare.begins_with("<<< ")) return true;
  if (posting.data_width == 0) posting.data_width = line.size;
  return line.size == posting.data_width;
}

// Counts `line`, just written to the open ish file, among its posting's lines.
void count_written(const LineView& line, PassState& pass) {
  PostingForm& posting = pass.posting;
  ++posting.written;
  if (posting.announced < 0 || !is_own_line(line, posting)) return;
  posting.own_lines = posting.written;
  posting.last_own_line = pass.lines.previous();
}

// Writes `line`, which does not go to the remainder otherwise, to the open ish file; and to
// the remainder as well while the file is one from before the run that only a complete
// posting may replace and no other name is left for its text.
void write_to_ish(const LineView& line, PassState& pass, TextWriter& remainder, IshOutput& ish) {
  if (ish.tees_remainder()) remainder.add_to_run(line);
  ish.add_to_run(line);
  count_written(line, pass);
}

// Writes `line` where `route` says; a line meant for an ish file while none is open goes
// to the remainder, so that nothing is lost. Closes the ish file when the block ended.
void route_line(const LineView& line, Route route, RunState& run, PassState& pass,
                TextWriter& remainder, IshOutput& ish, Console& console) {
  if (route == Route::kToRemainder) return remainder.add_to_run(line);
  if (route == Route::kToBoth) {
    remainder.add_to_run(line);
    if (ish.is_open()) {
      ish.add_to_run(line);
      count_written(line, pass);
    }
  } else if (ish.is_open()) {
    write_to_ish(line, pass, remainder, ish);
  } else {
    remainder.add_to_run(line);
  }
  if (route == Route::kToIsh && run.block_mode == BlockMode::kOutside) {
    warn_announced_count(pass, ish, console);
    ish.close(PostingEnd::kComplete);
    if (pass.volume_state != VolumeState::kSingle) pass.volume_suffix = VolumeSuffix(1);
  }
}

// Names and opens the file of `header`, the header at the line under decision, and reports
// its counts; the lines it announced are checked only when its own file was opened.
void open_posting(const Header& header, PassState& pass, IshOutput& ish, Console& console) {
  std::int64_t announced = pass.posting.announced;
  pass.posting.announced = -1;
  open_ish_file(header, pass, ish, console);
  if (ish.is_open() && pass.ish_header_line == pass.lines.previous())
    pass.posting.announced = announced;
  report_header_count(header.line, pass.posting.long_name, pass, console);
  // An encoder's volume has its count read from its Part line, the next line.
  if (!pass.posting.encoder_volume) report_volume_count(header.line, pass, console);
  pass.ish_history.warn_held(console);
}

// The route of `prev` inside the open block, read without colour sequences in a block
// opened by a colour title. Its volume mark counts among the posting's volumes, unless
// the posting is an encoder's, whose volumes its Part lines number.
Route classify_in_block(const LineView& prev, RunState& run, PassState& pass) {
  LineView line = pass.posting.coloured ? without_colour(prev, pass.uncoloured) : prev;
  std::size_t dash_last = pass.posting.long_name ? line.size : kDashMarkColumns.last;
  VolumeMark mark;
  Route route = classify_block_line(line, pass.count_width, run.block_mode, &mark, dash_last);
  if (!mark.found) return route;
  if (!pass.posting.encoder_volume) {
    pass.volumes.record(line, mark);
  } else if (mark.closing) {
    pass.volumes.end_posting();
  }
  return route;
}

// The Part line of the volume whose title was the line before: it gives the volume's count
// and number and goes to the volume's file alone, whatever line follows it.
void decide_part_line(const LineView& prev, RunState& run, PassState& pass, TextWriter& remainder,
                      IshOutput& ish, Console& console) {
  pass.posting.part_line_next = false;
  report_volume_count(prev, pass, console);
  if (std::optional<PartLine> part = read_part_line(prev))
    pass.volumes.record_part(part->number, part->volumes);
  route_line(prev, Route::kToIsh, run, pass, remainder, ish, console);
}

// The form of the header that the pair (`prev`, `line_buf`) makes, whose block it enters and
// whose file it opens; none when the pair is no header. Only the few pairs that pass the
// first look come here, so that the header itself is never built on the path of every line.
const HeaderForm* take_header(const LineView& prev, RunState& run, PassState& pass, IshOutput& ish,
                              Console& console) {
  std::optional<Header> header = recognise_header(prev, pass.line_buf);
  if (!header) return nullptr;
  if (run.block_mode != BlockMode::kOutside) warn_cut_off(pass.posting, pass, ish, console);
  enter_block(*header, run, pass);
  open_posting(*header, pass, ish, console);
  return header->form;
}

// Runs the stages on the pair (`prev`, `line_buf`) and writes out `prev`.
void decide_line(const LineView& prev, RunState& run, PassState& pass, TextWriter& remainder,
                 IshOutput& ish, Console& console) {
  pass.lines.advance(pass.line_buf);
  if (pass.posting.part_line_next)
    return decide_part_line(prev, run, pass, remainder, ish, console);
  const HeaderForm* header = nullptr;
  if (may_be_header(prev, pass.line_buf)) header = take_header(prev, run, pass, ish, console);
  if (!header && pass.volume_state == VolumeState::kCountPending)
    report_volume_count(prev, pass, console);
  Route route = Route::kToRemainder;
  if (header && header->header_line == HeaderLineRoute::kRemainderAndIsh) {
    route = Route::kToBoth;
  } else if (run.block_mode != BlockMode::kOutside) {
    route = classify_in_block(prev, run, pass);
  }
  route_line(prev, route, run, pass, remainder, ish, console);
}

// The last line as the open block would read it: without colour sequences in a block
// opened by a colour title.
LineView last_line_as_read(const LineView& last, const RunState& run, PassState& pass) {
  if (run.block_mode == BlockMode::kOutside || !pass.posting.coloured) return last;
  return without_colour(last, pass.uncoloured);
}

// Reads the next line into the look-ahead; false at the end of the text. A read that moves
// the reader's bytes comes only after the runs that lie in them are written.
bool read_look_ahead(LineReader& input, PassState& pass, TextWriter& remainder, IshOutput& ish) {
  if (input.next_in_buffer(&pass.line_buf)) return true;
  remainder.end_run();
  ish.end_run();
  return input.next_after_refill(&pass.line_buf);
}

// Writes the last line, which no stage decided: to the open ish file when it begins with
// "---" as the open block reads it, else to the remainder.
void write_last_line(const LineView& last, const RunState& run, PassState& pass,
                     TextWriter& remainder, IshOutput& ish) {
  if (last_line_as_read(last, run, pass).begins_with("---") && ish.is_open()) {
    write_to_ish(last, pass, remainder, ish);
  } else {
    remainder.add_to_run(last);
  }
}

}  // namespace

PassResult extract_blocks(LineReader& input, TextWriter& remainder, IshFileStore& store,
                          RunState& run, Console& console) {
  PassState pass;
  IshOutput ish(store, console, &pass.ish_history);
  run.found_header = false;
  console.write("\n");
  bool any_line = false;
  while (read_look_ahead(input, pass, remainder, ish)) {
    any_line = true;
    decide_line(input.previous(), run, pass, remainder, ish, console);
  }
  if (any_line) write_last_line(input.last(), run, pass, remainder, ish);
  LineView last = last_line_as_read(input.last(), run, pass);
  // A log not read to its end (a read error, an interruption) says nothing of what it holds
  // past that point: no block is said to run to its end, no volume to be missing.
  PostingEnd end = PostingEnd::kIncomplete;
  if (!input.read_failed()) end = report_unfinished(last, run, pass, ish, console);
  remainder.write_raw(kCtrlZ);
  PassResult result;
  // A log joined from several captures holds text after its first Ctrl-Z: the reading rule
  // ends the text there, but the bytes are kept, after the remainder's own Ctrl-Z, read into
  // the reader's buffer once the open ish file's run is written.
  ish.end_run();
  result.bytes_after_end_mark = input.copy_after_end_mark(remainder);
  result.remainder_error = remainder.close();
  ish.close(end);
  result.ish_count = pass.ish_count;
  result.read_error = input.error();
  result.ish_created = ish.all_created();
  result.ish_written = ish.all_written();
  return result;
}

}  // namespace peltrak
