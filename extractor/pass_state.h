// The state the stages of the pass share.
//
// `RunState` is what lives for the whole run (the found flag, which the run reads
// after the pass, and the block state); `PassState` lives for one call of the pass. Both are passed
// to the stages explicitly, so that each stage can be run on its own in a test.
#ifndef PELTRAK_EXTRACTOR_PASS_STATE_H_
#define PELTRAK_EXTRACTOR_PASS_STATE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "extractor/ish_history.h"
#include "extractor/volume_ledger.h"
#include "text/text_stream.h"

namespace peltrak {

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
  /// Counts `line_ends` whole lines read past the line just read, with no line under decision.
  void skip(std::size_t line_ends) {
    ended_ += static_cast<std::int64_t>(line_ends);
    current_ = ended_;
  }
  /// The number of the line under decision.
  std::int64_t previous() const { return previous_; }
  /// The number the next line read gets.
  std::int64_t next() const { return ended_ + 1; }

 private:
  std::int64_t previous_ = 0;
  std::int64_t current_ = 0;
  std::int64_t ended_ = 0;  // the line ends read so far
};

/// Where a line inside a block goes: the `route` of the line under decision.
enum class Route { kToRemainder, kToIsh, kToBoth };

/// `block_mode`: outside a block, or inside one.
enum class BlockMode { kOutside, kInside };

/// `volume_state`: whether the open posting is one volume of several, and whether that volume's
/// count of lines has been reported yet.
enum class VolumeState {
  kSingle,         // a single-file posting, or no header yet
  kCountPending,   // a volume whose count of lines is still looked for
  kCountReported,  // a volume whose count of lines has been reported
};

/// The state that outlives one pass.
struct RunState {
  bool found_header = false;    // any block header was recognised
  bool wrote_ish_file = false;  // an ish file was opened for a posting, and so written
  BlockMode block_mode = BlockMode::kOutside;
  // The volume files past .i99 the pass wrote, which "*.i*" does not match, as the decoder's
  // patterns: "ARC.j??", one for each name and letter, in the order of their first file.
  std::vector<std::string> late_volumes;
};

/// What the header of the open block told about its posting, beyond the block mode.
struct PostingForm {
  bool coloured = false;        // its title was coloured: lines are read without colour sequences
  bool encoder = false;         // in the encoder's form: its lines are routed by their shape
  bool long_name = false;       // named after the encoder's own file: fields anywhere on a line
  std::string name;             // an encoder's posting: the file name its line marks carry
  std::int64_t announced = -1;  // the lines its header announced for its ish file; -1 unknown
  std::int64_t written = 0;     // the lines written to its ish file
  // An encoder's posting whose last line was its mark (n-1/n): the encoder announces one line
  // more than it writes for some sizes, so a posting that ends there is complete.
  bool after_next_to_last_mark = false;
};

/// The titles in the encoder's form that opened no posting: how many, and the lines of the
/// first kListed.
struct LoneTitles {
  static constexpr std::size_t kListed = 10;
  std::int64_t count = 0;
  std::vector<std::int64_t> first_lines;
  /// Counts the title at `line`.
  void add(std::int64_t line) {
    if (first_lines.size() < kListed) first_lines.push_back(line);
    ++count;
  }
};

/// The suffix that names a volume's ish file: ".i01" to ".i99", then, as the encoder names
/// its volumes past the 99th, ".j00" to ".j99", ".k00" and on to ".z99".
class VolumeSuffix {
 public:
  /// The number of the last suffix, ".z99".
  static constexpr int kLast = ('z' - 'i') * 100 + 99;
  /// The suffix of number `number`, from 1 to kLast.
  explicit VolumeSuffix(int number = 1) : number_(number) {}
  /// The suffix as it ends the file's name: ".", the letter of its hundreds from 'i' on, and
  /// the rest of the number in two digits.
  std::string text() const {
    int tens = number_ % 100;
    return {'.', static_cast<char>('i' + number_ / 100), static_cast<char>('0' + tens / 10),
            static_cast<char>('0' + tens % 10)};
  }

 private:
  int number_;
};

/// The state of one pass.
struct PassState {
  LineView line_buf;  // the look-ahead
  VolumeState volume_state = VolumeState::kSingle;
  std::int16_t count_width = 0;  // width of the last header count field
  VolumeSuffix volume_suffix;    // the suffix the volume search tries first
  int ish_count = 0;
  LineCounter lines;                 // the numbers of the line under decision and `line_buf`
  std::int64_t ish_header_line = 0;  // the header line of the open ish file
  IshHistory ish_history;            // the ish files emptied for this pass's postings
  VolumeLedger volumes;              // the volumes of its multi-volume postings
  PostingForm posting;               // the posting of the last recognised header
  std::string uncoloured;            // the line under decision without its colour sequences
  LoneTitles lone_titles;            // the encoder's titles that opened no posting
  // The volume files past .i99 written, as RunState's, which they become at the end.
  std::vector<std::string> late_volumes;
  std::int64_t ctrl_z_line = 0;  // the last line told of for a Ctrl-Z inside the log
};

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_PASS_STATE_H_
