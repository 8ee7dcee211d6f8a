// What the pass could not finish, told at its end on standard error: a block that
// ran to the end of the log, and the volumes of multi-volume postings that no
// volume mark of the log carried.
#ifndef PELTRAK_EXTRACTOR_REPORT_UNFINISHED_H_
#define PELTRAK_EXTRACTOR_REPORT_UNFINISHED_H_

#include "extractor/ish_output.h"
#include "extractor/pass_state.h"
#include "platform/console.h"

namespace peltrak {

/// Warns, once the last line `last` is written, when the open block never met its closing
/// line (naming its ish file and header line), then of every volume missing from the log.
void report_unfinished(const LineView& last, const RunState& run, PassState& pass,
                       const IshOutput& ish, Console& console);

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_REPORT_UNFINISHED_H_
