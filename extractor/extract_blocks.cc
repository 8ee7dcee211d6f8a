// The extraction pass; see extract_blocks.h.
//
// A line is decided only once the line after it has been read, because a header
// is recognised by a pair of lines: each iteration reads the look-ahead,
// `line_buf`, runs the stages on the pair of the line read before it (`prev`, the
// line under decision) and the look-ahead, and writes out the line under decision.
// Both lines are read in place in the reader's buffer, which keeps the previous
// line valid until the next read, so the look-ahead costs no copy. The last line
// has no look-ahead: it settles the lines held before it, and is written by the rule
// for the last line.
// Lines are written in runs (TextWriter::add_to_run): the lines that go to one output one
// after another are copied there in one piece, as they lie in the reader's buffer, so the
// runs end before a read moves those bytes.
// A posting in the encoder's form is told by its shape (encoder_posting.h): its title is
// held, with the lines after it, until three identical data lines show it a posting, and
// inside it each line is routed by its shape alone. It announces the lines of its file:
// the pass counts the lines it writes there and says when a posting was cut off, or
// closed with another count.
#include "extractor/extract_blocks.h"

#include <optional>

#include "extractor/classify_block_line.h"
#include "extractor/encoder_lines.h"
#include "extractor/encoder_posting.h"
#include "extractor/open_ish_file.h"
#include "extractor/recognise_header.h"
#include "extractor/report_line_count.h"
#include "extractor/report_unfinished.h"

namespace peltrak {

namespace {

// The pass's outputs and the state its stages share.
struct Pass {
  Pass(RunState& run_state, TextWriter& remainder_writer, IshFileStore& store, Console& out)
      : run(run_state),
        remainder(remainder_writer),
        ish(store, out, &state.ish_history),
        console(out) {}

  RunState& run;
  PassState state;
  TextWriter& remainder;
  IshOutput ish;
  Console& console;
  TitleCheck title_check;  // an encoder's title, held until the lines after it decide
};

// Closes the open ish file as its block ends, as `end` says; the next volume's search starts
// at .i01 again.
void close_posting(Pass& p, PostingEnd end) {
  p.ish.close(end);
  if (p.state.volume_state != VolumeState::kSingle) p.state.volume_suffix = VolumeSuffix(1);
}

// Writes `line`, which does not go to the remainder otherwise, to the open ish file; and to
// the remainder as well while the file is one from before the run that only a complete
// posting may replace and no other name is left for its text.
void write_to_ish(const LineView& line, Pass& p) {
  if (p.ish.tees_remainder()) p.remainder.add_to_run(line);
  p.ish.add_to_run(line);
  ++p.state.posting.written;
}

// Writes `line` where `route` says; a line meant for an ish file while none is open goes
// to the remainder, so that nothing is lost. Closes the ish file when the block ended.
void route_line(const LineView& line, Route route, Pass& p) {
  if (route == Route::kToRemainder) return p.remainder.add_to_run(line);
  if (route == Route::kToBoth) {
    p.remainder.add_to_run(line);
    if (p.ish.is_open()) {
      p.ish.add_to_run(line);
      ++p.state.posting.written;
    }
  } else if (p.ish.is_open()) {
    write_to_ish(line, p);
  } else {
    p.remainder.add_to_run(line);
  }
  if (route == Route::kToIsh && p.run.block_mode == BlockMode::kOutside) {
    warn_announced_count(p.state, p.ish, p.console);
    close_posting(p, PostingEnd::kComplete);
  }
}

// Names and opens the file of `header`, the header at the line under decision, and reports
// its counts; the lines it announced are checked only when its own file was opened.
void open_posting(const Header& header, Pass& p) {
  PassState& pass = p.state;
  std::int64_t announced = pass.posting.announced;
  pass.posting.announced = -1;
  open_ish_file(header, pass, p.ish, p.console);
  if (p.ish.is_open() && pass.ish_header_line == pass.lines.previous())
    pass.posting.announced = announced;
  report_header_count(header.line, pass.posting.long_name, pass, p.console);
  // An encoder's volume has its count read from its Part line.
  if (!pass.posting.encoder) report_volume_count(header.line, pass, p.console);
  pass.ish_history.warn_held(p.console);
}

// Ends the open encoder's posting at the line under decision, the first that is none of its
// own: complete after its mark (n-1/n), cut off otherwise.
void end_encoder_posting(Pass& p) {
  if (!p.state.posting.after_next_to_last_mark)
    warn_cut_off(p.state.posting, p.state.lines.previous(), p.state, p.ish, p.console);
  p.run.block_mode = BlockMode::kOutside;
  p.state.volumes.end_posting();
  close_posting(
      p, p.state.posting.after_next_to_last_mark ? PostingEnd::kComplete : PostingEnd::kIncomplete);
}

// Routes `line` inside the open encoder's posting, by its shape: its line marks and data
// lines go to its ish file, and its mark (n/n) closes it. False when `line` is none of its
// lines: the posting has then ended before it.
bool route_posting_line(const LineView& line, Pass& p) {
  PostingForm& posting = p.state.posting;
  LineMark mark;
  switch (judge_posting_line(line, posting.name, &mark)) {
    case PostingLine::kTitle:
    case PostingLine::kOther:
      end_encoder_posting(p);
      return false;
    case PostingLine::kMark:
      posting.after_next_to_last_mark = mark.number + 1 == mark.count;
      if (mark.number == mark.count) {
        p.run.block_mode = BlockMode::kOutside;
        p.state.volumes.end_posting();
      }
      break;
    case PostingLine::kData:
      posting.after_next_to_last_mark = false;
      break;
  }
  route_line(line, Route::kToIsh, p);
  return true;
}

// The header of the encoder's posting whose lines `held` holds: its title, its Part line in a
// volume, and its first data lines.
Header encoder_header(const std::vector<HeldLine>& held, std::optional<PartLine>* part) {
  Header header;
  header.form = &kEncoderTitleForm;
  header.line = without_leading_colour(held[0].view);
  header.name = kEncoderTitleForm.name;
  *part = read_part_line(without_leading_colour(held[1].view));
  header.volume = part->has_value();
  std::optional<EncoderTitle> title = read_encoder_title(header.line);
  header.posting.coloured = header.line.size != held[0].view.size;
  header.posting.encoder = true;
  header.posting.name.assign(title->name);
  header.posting.announced = *part ? (*part)->lines : title->lines;
  return header;
}

// Opens the posting of the held title, whose shape the line under decision has confirmed:
// enters its block and opens its file as at the title's line, then writes the held lines.
void open_encoder_posting(Pass& p) {
  std::vector<HeldLine> held = p.title_check.take();
  LineCounter now = p.state.lines;
  std::optional<PartLine> part;
  Header header = encoder_header(held, &part);
  // As at the title's line: its number, and the line after it as the look-ahead.
  LineView look_ahead = p.state.line_buf;
  p.state.lines = held[0].lines;
  p.state.line_buf = held[1].view;
  enter_block(header, p.run, p.state);
  open_posting(header, p);
  p.state.line_buf = look_ahead;
  if (part) {
    report_volume_count(held[1].view, p.state, p.console);
    p.state.volumes.record_part(part->number, part->volumes, p.ish.open_name(), p.console);
  }
  route_line(held[0].view, Route::kToBoth, p);
  for (std::size_t i = 1; i < held.size(); ++i) route_line(held[i].view, Route::kToIsh, p);
  // The runs end before the held copies go.
  p.remainder.end_run();
  p.ish.end_run();
  p.state.lines = now;
}

// The route of `prev` inside the open block of a header of kHeaderForms, read without colour
// sequences in a block opened by a header line in colour. Its volume mark counts among the
// posting's volumes.
Route classify_in_block(const LineView& prev, Pass& p) {
  PassState& pass = p.state;
  LineView line = pass.posting.coloured ? without_colour(prev, pass.uncoloured) : prev;
  VolumeMark mark;
  Route route = classify_block_line(line, pass.count_width, p.run.block_mode, &mark);
  if (mark.found) pass.volumes.record(line, mark, p.ish.open_name(), p.console);
  return route;
}

// The form of the header that the pair (`prev`, `line_buf`) makes, whose block it enters and
// whose file it opens; none when the pair is no header. Only the few pairs that pass the
// first look come here, so that the header itself is never built on the path of every line.
const HeaderForm* take_header(const LineView& prev, Pass& p) {
  std::optional<Header> header = recognise_header(prev, p.state.line_buf);
  if (!header) return nullptr;
  enter_block(*header, p.run, p.state);
  open_posting(*header, p);
  return header->form;
}

// Runs the stages of the forms of kHeaderForms on the pair (`prev`, `line_buf`) and writes
// out `prev`.
void decide_by_first_bytes(const LineView& prev, Pass& p) {
  PassState& pass = p.state;
  const HeaderForm* header = nullptr;
  if (may_be_header(prev, pass.line_buf)) header = take_header(prev, p);
  if (!header && pass.volume_state == VolumeState::kCountPending)
    report_volume_count(prev, pass, p.console);
  Route route = Route::kToRemainder;
  if (header && header->header_line == HeaderLineRoute::kRemainderAndIsh) {
    route = Route::kToBoth;
  } else if (p.run.block_mode != BlockMode::kOutside) {
    route = classify_in_block(prev, p);
  }
  route_line(prev, route, p);
}

// Begins holding `prev` when it is a title in the encoder's form and the look-ahead may go on
// its posting; false when it is not held.
bool begin_title_check(const LineView& prev, Pass& p) {
  if (!read_title_line(prev)) return false;
  if (!may_follow_title(p.state.line_buf)) {
    p.state.lone_titles.add(p.state.lines.previous());
    return false;
  }
  p.title_check.begin(prev, p.state.lines);
  return true;
}

void decide(const LineView& prev, Pass& p, bool title_may_open);

// Decides the held lines, and `prev` after them, as lines of no posting of their title's:
// the title goes where a line that opens nothing goes (the remainder, or the block still
// open), and each line after it is judged anew, a title among them holding its own lines.
void let_held_lines_go(const LineView& prev, Pass& p) {
  std::vector<HeldLine> held = p.title_check.take();
  p.state.lone_titles.add(held[0].lines.previous());
  LineView look_ahead = p.state.line_buf;
  LineCounter now = p.state.lines;
  for (std::size_t i = 0; i < held.size(); ++i) {
    p.state.line_buf = i + 1 < held.size() ? held[i + 1].view : prev;
    p.state.lines = held[i].lines;
    decide(held[i].view, p, i != 0);
  }
  p.state.line_buf = look_ahead;
  p.state.lines = now;
  // The runs end before the held copies go.
  p.remainder.end_run();
  p.ish.end_run();
}

// Judges `prev` while a title is held: holds it, opens the posting the held lines begin, or
// lets them go as no posting and decides `prev` after them.
void go_on_with_title(const LineView& prev, Pass& p) {
  switch (p.title_check.judge(prev, p.state.lines)) {
    case TitleCheck::Verdict::kHold:
      return;
    case TitleCheck::Verdict::kPosting:
      open_encoder_posting(p);
      route_posting_line(prev, p);
      return;
    case TitleCheck::Verdict::kNoPosting:
      let_held_lines_go(prev, p);
      decide(prev, p, true);
      return;
  }
}

// Decides `prev`, the line under decision, with `line_buf` after it: a line held for a title,
// a line of the open encoder's posting, a title that may open one (unless `title_may_open` is
// false: a title let go is decided as a line that opens nothing), or a line for the stages
// of the other forms.
void decide(const LineView& prev, Pass& p, bool title_may_open) {
  if (p.title_check.pending()) return go_on_with_title(prev, p);
  if (p.state.posting.encoder && p.run.block_mode != BlockMode::kOutside &&
      route_posting_line(prev, p))
    return;
  if (title_may_open && begin_title_check(prev, p)) return;
  decide_by_first_bytes(prev, p);
}

// The last line as the open block would read it: without colour sequences in a block
// opened by a header line in colour.
LineView last_line_as_read(const LineView& last, Pass& p) {
  if (p.run.block_mode == BlockMode::kOutside || !p.state.posting.coloured) return last;
  return without_colour(last, p.state.uncoloured);
}

// Says that a Ctrl-Z, just read as the look-ahead, stands inside the log, once for each line
// that holds such Ctrl-Zs (the padding of a capture joined to the next one holds many).
void report_ctrl_z_inside(PassState& pass, Console& console) {
  std::int64_t line = pass.lines.next();
  if (line == pass.ctrl_z_line) return;
  pass.ctrl_z_line = line;
  console.warn("line %lld: a Ctrl-Z inside the log; the text after it was searched too",
               static_cast<long long>(line));
}

// Reads the next line into the look-ahead; false at the end of the text. A read that moves
// the reader's bytes comes only after the runs that lie in them are written. A Ctrl-Z that
// more text follows comes as a line of its own, only from a refill: as the line under
// decision it goes to the remainder, since it begins no header and no ish line (and ends an
// encoder's posting, since it is none of its lines).
bool read_look_ahead(LineReader& input, Pass& p) {
  if (input.next_in_buffer(&p.state.line_buf)) return true;
  p.remainder.end_run();
  p.ish.end_run();
  if (!input.next_after_refill(&p.state.line_buf)) return false;
  if (p.state.line_buf.is_ctrl_z()) report_ctrl_z_inside(p.state, p.console);
  return true;
}

// Writes the last line, which has no line after it: inside an encoder's posting by its shape;
// otherwise to the open ish file as classify_last_line() says of it as the open block reads
// it, else to the remainder.
void write_last_line(const LineView& last, Pass& p) {
  bool in_posting = p.state.posting.encoder && p.run.block_mode != BlockMode::kOutside;
  if (in_posting && route_posting_line(last, p)) return;
  if (read_title_line(last)) p.state.lone_titles.add(p.state.lines.previous());
  if (in_posting) {
    route_line(last, Route::kToRemainder, p);
  } else if (p.ish.is_open() &&
             classify_last_line(last_line_as_read(last, p), p.state.count_width).to_ish) {
    write_to_ish(last, p);
  } else {
    p.remainder.add_to_run(last);
  }
}

// Decides the last line, which has no look-ahead: held lines with it open their posting
// only when it is their third identical data line; otherwise they are let go before it.
void decide_last_line(const LineView& last, Pass& p) {
  p.state.lines.advance(LineView{});  // the last line is under decision now
  while (p.title_check.pending()) {
    if (p.title_check.judge(last, p.state.lines, false) == TitleCheck::Verdict::kPosting) {
      open_encoder_posting(p);
      break;
    }
    let_held_lines_go(last, p);
  }
  write_last_line(last, p);
}

// True when the look-ahead, and the lines after it, are decided alike whatever follows them,
// as lines of no posting: no block or title check is open, no volume's count is looked for,
// and the look-ahead begins no header line.
bool plain_lines_may_follow(const Pass& p) {
  const LineView& next = p.state.line_buf;
  return p.run.block_mode == BlockMode::kOutside && !p.title_check.pending() &&
         p.state.volume_state != VolumeState::kCountPending && next.size != 0 &&
         !kHeaderLineFirstBytes[static_cast<unsigned char>(next.data[0])] && !next.is_ctrl_z();
}

// Writes the look-ahead and the plain lines after it to the remainder in one run, as they lie
// in the reader's buffer; the next line read then has no line before it to decide.
void take_plain_lines(LineReader& input, Pass& p) {
  std::size_t line_ends = 0;
  std::string_view stretch = input.take_plain_lines(kHeaderLineFirstBytes, &line_ends);
  if (stretch.empty()) return;
  p.remainder.add_to_run(p.state.line_buf);
  p.remainder.add_raw_to_run(stretch);
  p.state.lines.skip(line_ends);
}

}  // namespace

PassResult extract_blocks(LineReader& input, TextWriter& remainder, IshFileStore& store,
                          RunState& run, Console& console, PassOptions options) {
  Pass p(run, remainder, store, console);
  run.found_header = false;
  console.write("\n");
  bool any_line = false;
  while (read_look_ahead(input, p)) {
    any_line = true;
    p.state.lines.advance(p.state.line_buf);
    decide(input.previous(), p, true);
    if (options.plain_lines_in_stretches && plain_lines_may_follow(p)) take_plain_lines(input, p);
  }
  if (any_line) decide_last_line(input.last(), p);
  LineView last = last_line_as_read(input.last(), p);
  // A log not read to its end (a read error, an interruption) says nothing of what it holds
  // past that point: no block is said to run to its end, no volume to be missing.
  PostingEnd end = PostingEnd::kIncomplete;
  if (!input.read_failed()) end = report_unfinished(last, run, p.state, p.ish, console);
  warn_lone_titles(p.state.lone_titles, console);
  remainder.write_raw(kCtrlZ);
  PassResult result;
  // The Ctrl-Z that ends the text may have padding after it, or more than the reader looks
  // ahead: the bytes are kept, after the remainder's own Ctrl-Z, read into the reader's
  // buffer once the open ish file's run is written.
  p.ish.end_run();
  result.bytes_after_end_mark = input.copy_after_end_mark(remainder);
  result.remainder_error = remainder.close();
  p.ish.close(end);
  result.ish_count = p.state.ish_count;
  run.wrote_ish_file = p.ish.opened_any();
  run.late_volumes = std::move(p.state.late_volumes);
  result.read_error = input.error();
  result.ish_created = p.ish.all_created();
  result.ish_written = p.ish.all_written();
  result.postings_in_target = p.ish.blocks_in_target();
  result.ish_unwritten = p.ish.unwritten();
  return result;
}

}  // namespace peltrak
