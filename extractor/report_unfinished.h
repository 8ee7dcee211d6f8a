// What the pass could not finish, told on standard error: an encoder's posting cut
// off by a line of another shape or closed with another count of lines than it announced, and
// at the end a block that ran to the end of the log, and the volumes of multi-volume
// postings that no volume mark of the log carried.
#ifndef PELTRAK_EXTRACTOR_REPORT_UNFINISHED_H_
#define PELTRAK_EXTRACTOR_REPORT_UNFINISHED_H_

#include "extractor/ish_output.h"
#include "extractor/pass_state.h"
#include "text/console.h"

namespace peltrak {

/// Warns when the posting `open`, an encoder's whose ish file is open, is cut off at line
/// `cut_line`, the first line that is none of its own: how many of the lines its header
/// announced came before.
void warn_cut_off(const PostingForm& open, std::int64_t cut_line, const PassState& pass,
                  const IshOutput& ish, Console& console);

/// Warns, as the block of the posting of the open ish file ends, when the file got another
/// number of lines than its header announced (an encoder's posting only).
void warn_announced_count(const PassState& pass, const IshOutput& ish, Console& console);

/// Warns, once the last line `last` is written, when the open block never met its closing
/// line (naming its ish file and header line), then of every volume missing from the log.
/// `last` is the line as the block reads it (without colour after a colour title). Gives how
/// the open block's posting ended: kComplete when `last` is its closing line.
PostingEnd report_unfinished(const LineView& last, const RunState& run, PassState& pass,
                             const IshOutput& ish, Console& console);

/// Warns, once at the end of the pass, of the titles in the encoder's form that opened no
/// posting, naming the lines of the first few.
void warn_lone_titles(const LoneTitles& titles, Console& console);

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_REPORT_UNFINISHED_H_
