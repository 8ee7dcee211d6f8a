// Postings in the encoder's form, told by their shape rather than by the first byte of
// each line: a title "<<< NAME for OS ( use MODE ish ) [ N lines ] ...", plain or in
// colour; in a volume its Part line "<<< Part k/m [ n lines ] >>>" after it; then data
// lines of 78 or 79 bytes, the first three of them the same line in every mode, with a
// line mark "--- NAME (i/n) ---" at every 50th line and at the last.
//
// A title is a posting only when the three lines after it (after its Part line, in a
// volume) are one data line three times: a title quoted in a message, or standing
// before other text in the remainder of an earlier run, opens nothing. Since the pass
// decides each line with only one line of look-ahead, the title and the lines after it
// are held here, copied, until their shape decides.
#ifndef PELTRAK_EXTRACTOR_ENCODER_POSTING_H_
#define PELTRAK_EXTRACTOR_ENCODER_POSTING_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extractor/encoder_lines.h"
#include "extractor/pass_state.h"
#include "text/text_stream.h"

namespace peltrak {

/// The title of an encoder's posting, when `line`, read without the colour sequences at its
/// start, is one: `<<< NAME for OS ( use MODE ish ) [ N lines ]`, OS being any text.
std::optional<EncoderTitle> read_title_line(const LineView& line);

/// True when `line`, right after a title, may go on its posting: a Part line or a data line.
bool may_follow_title(const LineView& line);

/// What a line inside an encoder's posting is, in the order it is judged.
enum class PostingLine {
  kTitle,  // the title of a posting, which ends this one
  kMark,   // a line mark of this posting's name
  kData,   // a data line
  kOther,  // anything else, which ends the posting
};

/// Judges `line` inside the posting of `name`; the mark's numbers go to `mark` for kMark.
PostingLine judge_posting_line(const LineView& line, std::string_view name, LineMark* mark);

/// A line held while a title's posting is in doubt: a copy of its bytes, and the line count
/// as it stood when the line was under decision.
struct HeldLine {
  std::string bytes;  // the line as the reader returned it
  LineView view;      // the line, viewing `bytes`
  LineCounter lines;
};

/// The check of a title: holds it and the lines after it until they show whether it opens a
/// posting.
class TitleCheck {
 public:
  /// What the lines held so far, and the one just judged, say.
  enum class Verdict {
    kHold,       // not decided yet: the line is held too
    kPosting,    // the line just judged is the third identical data line: a posting
    kNoPosting,  // the line just judged breaks the shape: the title opens nothing
  };

  /// True while a title is held.
  bool pending() const { return !held_.empty(); }
  /// Holds `title`, the line under decision, whose count is `lines`.
  void begin(const LineView& title, const LineCounter& lines);
  /// Judges `line`, the next line after those held, whose count is `lines`; holds it when the
  /// posting is still in doubt, unless `hold` is false (the last line of the log).
  Verdict judge(const LineView& line, const LineCounter& lines, bool hold = true);
  /// The held lines, the title first, handed out; the check is then over.
  std::vector<HeldLine> take() { return std::move(held_); }

 private:
  void hold(const LineView& line, const LineCounter& lines);

  std::vector<HeldLine> held_;
  std::string first_data_;  // the body of the first data line after the title
  int data_lines_ = 0;      // the identical data lines held
};

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_ENCODER_POSTING_H_
