// What the pass could not finish; see report_unfinished.h.
//
// The last line of the log goes through no stage: one beginning "---" is written to
// the open ish file as it stands. When it carries a closing volume mark the block
// did end where its posting says, so it is not reported as running on, and its mark
// counts among the posting's marks. A block whose ish file is not open (its header
// named no file, or the file could not be created) kept its lines in the remainder
// and is not reported either. An encoder's volume is numbered by its Part line, not
// by the line marks of its "---" lines.
#include "extractor/report_unfinished.h"

#include "extractor/classify_block_line.h"

namespace peltrak {

void warn_cut_off(const PostingForm& open, const PassState& pass, const IshOutput& ish,
                  Console& console) {
  if (open.announced < 0 || !ish.is_open()) return;
  console.warn(
      "%s (header at line %lld) was cut off at line %lld: %lld of its %lld lines came before "
      "the next header",
      ish.name().c_str(), static_cast<long long>(pass.ish_header_line),
      static_cast<long long>(open.last_own_line + 1), static_cast<long long>(open.own_lines),
      static_cast<long long>(open.announced));
}

void warn_announced_count(const PassState& pass, const IshOutput& ish, Console& console) {
  const PostingForm& posting = pass.posting;
  if (posting.announced < 0 || !ish.is_open() || posting.written == posting.announced) return;
  console.warn("%s (header at line %lld) holds %lld lines; its header announced %lld",
               ish.name().c_str(), static_cast<long long>(pass.ish_header_line),
               static_cast<long long>(posting.written), static_cast<long long>(posting.announced));
}

PostingEnd report_unfinished(const LineView& last, const RunState& run, PassState& pass,
                             const IshOutput& ish, Console& console) {
  PostingEnd end = PostingEnd::kIncomplete;
  if (run.block_mode != BlockMode::kOutside) {
    VolumeMark mark;
    bool closing = false;
    ColumnWindow window = kDashMarkColumns;
    if (pass.posting.long_name) window.last = last.size;
    if (last.begins_with("---") &&
        find_volume_mark(last, window, MarkRule::kDashLine, pass.count_width, &closing, &mark)) {
      if (!pass.posting.encoder_volume) pass.volumes.record(last, mark);
      if (closing) warn_announced_count(pass, ish, console);
    }
    if (!closing && ish.is_open())
      console.warn("%s (header at line %lld) runs to the end of the log: no closing line was found",
                   ish.name().c_str(), static_cast<long long>(pass.ish_header_line));
    if (closing) end = PostingEnd::kComplete;
  }
  pass.volumes.report(console);
  return end;
}

}  // namespace peltrak
