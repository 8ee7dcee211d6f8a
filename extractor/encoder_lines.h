// The lines a Unix ish encoder (2.01) writes around its postings: a title line
// "<<< NAME for OS ( use MODE ish ) [ N lines ] ...", in a volume the line
// "<<< Part k/m [ n lines ] >>>" after it, and the colour sequences (ESC "[" digits
// and ';' "m") its colour option wraps the title and the "---" lines in, the line marks
// "--- NAME (i/n) ---" of every 50th and the last line, and the data lines, which are
// told by their length. Every line is read by its shape alone.
#ifndef PELTRAK_EXTRACTOR_ENCODER_LINES_H_
#define PELTRAK_EXTRACTOR_ENCODER_LINES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/text_stream.h"

namespace peltrak {

/// The longest file name an encoder's title is taken to hold, in bytes: as long as a line
/// read at once may be, so that the file system's limit, not this one, refuses a long name.
inline constexpr std::size_t kMaxTitleName = kMaxLine;

/// The length of the colour sequence at column `at` of `line`: ESC, "[", digits and ';',
/// "m"; 0 when there is none.
std::size_t colour_sequence_length(const LineView& line, std::size_t at);

/// `line` without the colour sequences at its start; a view into the same bytes.
LineView without_leading_colour(const LineView& line);

/// `line` without the colour sequences at its start and before its line end, copied into
/// `out`, which the view then points into; the line end, if any, is kept.
LineView without_colour(const LineView& line, std::string& out);

/// The file name of a title line in the encoder's form: "<<< ", a run of at most
/// kMaxTitleName bytes other than blanks holding a '.' with a byte before and after it,
/// then " for ". Nothing when `title` is not of that form.
std::optional<std::string_view> encoder_title_name(const LineView& title);

/// A title line written whole as the encoder writes it: its name and the lines N of its file.
struct EncoderTitle {
  std::string_view name;
  std::int64_t lines = 0;
};

/// The title "<<< NAME for OS ( use MODE ish ) [ N lines ]", NAME as in encoder_title_name();
/// nothing for any other line, such as "<<< FOO.LZH for ish file [ 3 lines]".
std::optional<EncoderTitle> read_encoder_title(const LineView& title);

/// What a Part line says: volume `number` of `volumes`, holding `lines` lines.
struct PartLine {
  std::int64_t number = 0;
  std::int64_t volumes = 0;
  std::int64_t lines = 0;
};

/// The Part line "<<< Part k/m [ n lines ] >>>", blanks and colour sequences allowed after
/// it; nothing for any other line.
std::optional<PartLine> read_part_line(const LineView& line);

/// The lengths of the encoder's data lines: 78 bytes in most modes, 79 in jis8 mode and after
/// the first three data lines in non-kana mode.
inline constexpr std::size_t kShortDataLine = 78;
inline constexpr std::size_t kLongDataLine = 79;

/// `line` as its shape is judged: without the colour sequences at its start, and without its
/// line end and the CRs, blanks and colour sequences before it; a view into its bytes.
std::string_view line_body(const LineView& line);

/// True when `body` (a line_body()) has the shape of one of the encoder's data lines: 78 or 79
/// bytes.
inline bool is_data_body(std::string_view body) {
  return body.size() == kShortDataLine || body.size() == kLongDataLine;
}

/// What a line mark "--- NAME (i/n) ---" says: it stands for line `number` of `count`.
struct LineMark {
  std::int64_t number = 0;
  std::int64_t count = 0;
};

/// The line mark of the posting of `name` that `body` (a line_body()) is; nothing for any
/// other line, a mark of another name among them.
std::optional<LineMark> read_line_mark(std::string_view body, std::string_view name);

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_ENCODER_LINES_H_
