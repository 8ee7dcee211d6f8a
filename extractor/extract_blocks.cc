// The extraction pass; see extract_blocks.h.
//
// A line is decided only once the line after it has been read, because a header
// is recognised by a pair of lines: each iteration reads the look-ahead,
// `line_buf`, runs the stages on the pair of the line read before it (`prev`, the
// line under decision) and the look-ahead, and writes out the line under decision.
// Both lines are read in place in the reader's buffer, which keeps the previous
// line valid until the next read, so the look-ahead costs no copy. The last line
// is never under decision: it goes through no stage, at the end of input.
#include "extractor/extract_blocks.h"

#include "extractor/classify_block_line.h"
#include "extractor/open_ish_file.h"
#include "extractor/recognise_header.h"
#include "extractor/report_line_count.h"
#include "extractor/report_unfinished.h"
#include "platform/write_behind.h"

namespace peltrak {

namespace {

// Writes `line` where `route` says; a line meant for an ish file while none is open goes
// to the remainder, so that nothing is lost. Closes the ish file when the block ended.
void route_line(const LineView& line, Route route, RunState& run, PassState& pass,
                TextWriter& remainder, IshOutput& ish) {
  if (route == Route::kToRemainder) {
    remainder.write_line(line);
  } else if (route == Route::kToBoth) {
    remainder.write_line(line);
    if (ish.is_open()) ish.write(line);
  } else {
    if (ish.is_open()) {
      ish.write(line);
    } else {
      remainder.write_line(line);
    }
    if (run.block_mode == BlockMode::kOutside) {
      ish.close();
      if (pass.multi_volume != 0) pass.vol_ext = {'.', 'i', '0', '1', '\0'};
    }
  }
}

// Runs the stages on the pair (`prev`, `line_buf`) and writes out `prev`.
void decide_line(const LineView& prev, RunState& run, PassState& pass, TextWriter& remainder,
                 IshOutput& ish, Console& console) {
  pass.lines.advance(pass.line_buf);
  bool header = may_be_header(prev, pass.line_buf) &&
                recognise_header(prev, pass.line_buf, run, pass) != HeaderKind::kNone;
  if (header) open_ish_file(prev, pass, ish, console);
  if (header || pass.multi_volume == 1) report_line_count(prev, header, pass, console);
  if (header) pass.ish_history.warn_held(console);
  Route route = Route::kToRemainder;
  if (run.block_mode != BlockMode::kOutside) {
    VolumeMark mark;
    route = classify_block_line(prev, pass.count_width, run.block_mode, &mark);
    if (mark.found) pass.volumes.record(prev, mark);
  }
  route_line(prev, route, run, pass, remainder, ish);
}

}  // namespace

PassResult extract_blocks(LineReader& input, TextWriter& remainder, IshFileStore& store,
                          RunState& run, Console& console, WriteBehind* behind) {
  PassState pass;
  IshOutput ish(store, console, behind);
  run.ch = false;
  console.write("\n");
  bool any_line = false;
  while (input.next(&pass.line_buf)) {
    any_line = true;
    decide_line(input.previous(), run, pass, remainder, ish, console);
  }
  if (any_line) {
    LineView last = input.last();
    if (last.begins_with("---") && ish.is_open()) {
      ish.write(last);
    } else {
      remainder.write_line(last);
    }
  }
  report_unfinished(input.last(), run, pass, ish, console);
  remainder.write_raw(kCtrlZ);
  PassResult result;
  // A log joined from several captures holds text after its first Ctrl-Z: the reading rule
  // ends the text there, but the bytes are kept, after the remainder's own Ctrl-Z.
  result.bytes_after_end_mark = input.copy_after_end_mark(remainder);
  result.remainder_written = remainder.close();
  ish.close();
  result.ish_count = pass.ish_count;
  result.input_complete = !input.read_failed();
  result.ish_created = ish.all_created();
  result.ish_written = ish.all_written();
  return result;
}

}  // namespace peltrak
