// The state the stages of the pass share.
//
// `RunState` is what lives for the whole run (the option state, the found flag,
// the block state and the line under decision); `PassState` lives for one call of
// the pass. Both are passed to the stages explicitly, so that each stage can be
// run on its own in a test.
#ifndef PELTRAK_EXTRACTOR_PASS_STATE_H_
#define PELTRAK_EXTRACTOR_PASS_STATE_H_

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "extractor/ish_history.h"
#include "extractor/volume_ledger.h"
#include "platform/text_stream.h"

namespace peltrak {

/// A line kept after its read: room for the longest line and its length.
class LineBuffer {
 public:
  /// Copies a line in, as long as the longest read.
  void assign(const LineView& line) {
    size_ = line.size < text_.size() ? line.size : text_.size();
    std::memcpy(text_.data(), line.data, size_);
  }
  void clear() { size_ = 0; }
  LineView view() const { return LineView{text_.data(), size_, false}; }

 private:
  std::array<char, kMaxLine + 1> text_{};
  std::size_t size_ = 0;
};

/// The numbers of the log's lines, counted by line ends from 1: the pieces of a line longer
/// than a read share its number.
class LineCounter {
 public:
  /// Counts `line`, the line just read; the line before it becomes the previous one.
  void advance(const LineView& line) {
    previous_ = current_;
    current_ = ended_ + 1;
    ended_ += line.cut ? 0 : 1;
  }
  /// The number of the line under decision.
  std::int64_t previous() const { return previous_; }
  /// The number of the line read last.
  std::int64_t current() const { return current_; }

 private:
  std::int64_t previous_ = 0;
  std::int64_t current_ = 0;
  std::int64_t ended_ = 0;  // the line ends read so far
};

/// Where `route` sends the line under decision.
enum Route : int { kToRemainder = 0, kToIsh = 1, kToBoth = 2 };

/// The state that outlives one pass.
struct RunState {
  int exec_flag = 0;   // 0 no option, 1 decoder requested, 2 an unknown option
  int ch = 0;          // 1 once any block header was recognised
  int block_mode = 0;  // 0 outside a block; 1 "<<< " block; 2 "[" or ESC block
  LineBuffer prev_line;
};

/// The state of one pass.
struct PassState {
  LineView line_buf;              // the look-ahead
  std::int16_t multi_volume = 0;  // 0 single, 1 volume count pending, -1 reported
  std::int16_t count_width = 0;   // width of the last header count field
  std::array<char, 5> vol_ext{'.', 'i', '0', '1', '\0'};
  int ish_count = 0;
  int route = kToRemainder;
  int name_start = 0;
  int dot_first = 0;
  int dot_last = 0;
  std::string ish_name;              // the announced name as shown, blank-padded to 14 columns
  LineCounter lines;                 // the numbers of `prev_line` and `line_buf`
  std::int64_t ish_header_line = 0;  // the header line of the open ish file
  IshHistory ish_history;            // the ish files emptied for this pass's postings
  VolumeLedger volumes;              // the volumes of its multi-volume postings
};

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_PASS_STATE_H_
