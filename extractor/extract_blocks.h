// The extraction pass: one pass over the target's lines with a one-line look-ahead,
// the stages run on each pair in a fixed order, and every line written to the
// remainder file, the open ish file, or both.
#ifndef PELTRAK_EXTRACTOR_EXTRACT_BLOCKS_H_
#define PELTRAK_EXTRACTOR_EXTRACT_BLOCKS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "extractor/ish_output.h"
#include "extractor/pass_state.h"
#include "text/console.h"
#include "text/text_stream.h"

namespace peltrak {

/// What a pass left behind.
struct PassResult {
  int ish_count = 0;
  OsError read_error;                      // of the read that ended the text early, if one did
  OsError remainder_error;                 // why the remainder was not written whole, if it was not
  bool ish_created = true;                 // false when an ish file could not be created
  bool ish_written = true;                 // false when an ish file was not written whole
  int postings_in_target = 0;              // postings whose ish file would be the target itself
  std::vector<std::string> ish_unwritten;  // "NAME (REASON)" of each ish file not written whole
  std::uint64_t bytes_after_end_mark = 0;  // kept after the remainder's Ctrl-Z, not searched
};

/// How the pass goes over the lines outside the postings.
struct PassOptions {
  /// Outside a posting, the lines that can open none are taken a stretch at a time, as they
  /// lie in the reader's buffer; false takes them one by one, as every other line (the same
  /// bytes, which the fuzz target compares).
  bool plain_lines_in_stretches = true;
};

/// The pass: reads `input` to its end, writing every line to `remainder`, to ish files of
/// `store`, or to both; writes the closing Ctrl-Z, then any bytes that followed the Ctrl-Z
/// ending the text, unchanged, and closes every output before it returns, waiting for the
/// outcome of each.
PassResult extract_blocks(LineReader& input, TextWriter& remainder, IshFileStore& store,
                          RunState& run, Console& console, PassOptions options = {});

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_EXTRACT_BLOCKS_H_
