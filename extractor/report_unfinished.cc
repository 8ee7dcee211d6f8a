// What the pass could not finish; see report_unfinished.h.
//
// The last line of the log has no line after it: in a block of the other forms one
// beginning "---" is written to the open ish file as it stands. When it carries a
// closing volume mark the block did end where its posting says, so it is not reported
// as running on, and its mark counts among the posting's marks. An encoder's posting
// judges its last line by its shape, as every other, and ends complete at its mark
// (n/n), which closed it, or after its mark (n-1/n). A block whose ish file is not open
// (its header named no file, or the file could not be created) kept its lines in the
// remainder and is not reported either.
#include "extractor/report_unfinished.h"

#include <string>

#include "extractor/classify_block_line.h"

namespace peltrak {

void warn_cut_off(const PostingForm& open, std::int64_t cut_line, const PassState& pass,
                  const IshOutput& ish, Console& console) {
  if (open.announced < 0 || !ish.is_open()) return;
  console.warn(
      "%s (header at line %lld) was cut off at line %lld: %lld of its %lld lines came before "
      "line %lld",
      ish.name().c_str(), static_cast<long long>(pass.ish_header_line),
      static_cast<long long>(cut_line), static_cast<long long>(open.written),
      static_cast<long long>(open.announced), static_cast<long long>(cut_line));
}

void warn_announced_count(const PassState& pass, const IshOutput& ish, Console& console) {
  const PostingForm& posting = pass.posting;
  if (posting.announced < 0 || !ish.is_open() || posting.written == posting.announced) return;
  console.warn("%s (header at line %lld) holds %lld lines; its header announced %lld",
               ish.name().c_str(), static_cast<long long>(pass.ish_header_line),
               static_cast<long long>(posting.written), static_cast<long long>(posting.announced));
}

void warn_lone_titles(const LoneTitles& titles, Console& console) {
  if (titles.count == 0) return;
  std::string lines;
  for (std::int64_t line : titles.first_lines)
    lines += (lines.empty() ? "" : ", ") + std::to_string(line);
  if (titles.count > static_cast<std::int64_t>(titles.first_lines.size())) lines += ", ...";
  if (titles.count == 1) {
    console.warn(
        "1 line in the encoder's title form has no posting after it (line %s); it stays in the "
        "remainder",
        lines.c_str());
  } else {
    console.warn(
        "%lld lines in the encoder's title form have no posting after them (lines %s); they stay "
        "in the remainder",
        static_cast<long long>(titles.count), lines.c_str());
  }
}

PostingEnd report_unfinished(const LineView& last, const RunState& run, PassState& pass,
                             const IshOutput& ish, Console& console) {
  PostingEnd end = PostingEnd::kIncomplete;
  if (run.block_mode != BlockMode::kOutside) {
    bool closing = false;
    if (pass.posting.encoder) {
      // Its last line was judged by its shape: a posting still open ended after its last
      // line, complete only after its mark (n-1/n).
      closing = pass.posting.after_next_to_last_mark;
    } else {
      LastLine line = classify_last_line(last, pass.count_width);
      closing = line.mark.closing;
      if (line.mark.found) pass.volumes.record(last, line.mark, ish.open_name(), console);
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
