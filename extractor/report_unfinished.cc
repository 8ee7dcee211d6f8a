// What the pass could not finish; see report_unfinished.h.
//
// The last line of the log goes through no stage: one beginning "---" is written to
// the open ish file as it stands. When it carries a closing volume mark the block
// did end where its posting says, so it is not reported as running on, and its mark
// counts among the posting's marks. A block whose ish file is not open (its header
// named no file, or the file could not be created) kept its lines in the remainder
// and is not reported either.
#include "extractor/report_unfinished.h"

#include "extractor/classify_block_line.h"

namespace peltrak {

void report_unfinished(const LineView& last, const RunState& run, PassState& pass,
                       const IshOutput& ish, Console& console) {
  if (run.block_mode != BlockMode::kOutside) {
    VolumeMark mark;
    bool closing = false;
    if (last.begins_with("---") &&
        find_volume_mark(last, 5, 33, MarkRule::kDashLine, pass.count_width, &closing, &mark))
      pass.volumes.record(last, mark);
    if (!closing && ish.is_open())
      console.warn("%s (header at line %lld) runs to the end of the log: no closing line was found",
                   ish.name().c_str(), static_cast<long long>(pass.ish_header_line));
  }
  pass.volumes.report(console);
}

}  // namespace peltrak
