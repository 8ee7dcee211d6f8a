// Postings in the encoder's form; see encoder_posting.h.
//
// Each line is judged by its body (line_body()): without its colour sequences, its line
// end and the CRs and blanks before it, so that a host's colour reset at the start of a
// data line, or a blank a capture added at its end, does not hide its shape.
#include "extractor/encoder_posting.h"

#include <cstring>

namespace peltrak {

namespace {

// The identical data lines after a title that make it a posting.
constexpr int kIdenticalDataLines = 3;

}  // namespace

std::optional<EncoderTitle> read_title_line(const LineView& line) {
  if (line.size == 0 || (line.data[0] != '<' && line.data[0] != 0x1B)) return std::nullopt;
  return read_encoder_title(without_leading_colour(line));
}

bool may_follow_title(const LineView& line) {
  return is_data_body(line_body(line)) || read_part_line(without_leading_colour(line));
}

PostingLine judge_posting_line(const LineView& line, std::string_view name, LineMark* mark) {
  std::string_view body = line_body(line);
  if (body.size() > 4 && body[0] == '<' && read_title_line(line)) return PostingLine::kTitle;
  if (body.size() > 4 && body[0] == '-') {
    if (std::optional<LineMark> read = read_line_mark(body, name)) {
      *mark = *read;
      return PostingLine::kMark;
    }
  }
  return is_data_body(body) ? PostingLine::kData : PostingLine::kOther;
}

// Keeps a copy of `line`; a line ended by CR LF keeps the LF read after the LF that stands
// over its CR, as a writer's run copies it.
void TitleCheck::hold(const LineView& line, const LineCounter& lines) {
  HeldLine held;
  std::size_t size = line.size + (line.ended_in_cr_lf ? 1 : 0);
  held.bytes.assign(line.data, size);
  held.view = LineView{held.bytes.data(), line.size, line.cut, line.ended_in_cr_lf};
  held.lines = lines;
  held_.push_back(std::move(held));
}

void TitleCheck::begin(const LineView& title, const LineCounter& lines) {
  held_.clear();
  first_data_.clear();
  data_lines_ = 0;
  held_.reserve(4);  // the title, a Part line and two data lines at most
  hold(title, lines);
}

TitleCheck::Verdict TitleCheck::judge(const LineView& line, const LineCounter& lines,
                                      bool hold_line) {
  std::string_view body = line_body(line);
  if (data_lines_ == 0 && held_.size() == 1 && read_part_line(without_leading_colour(line))) {
    if (!hold_line) return Verdict::kNoPosting;
    hold(line, lines);  // a volume's Part line
    return Verdict::kHold;
  }
  if (line.cut || !is_data_body(body)) return Verdict::kNoPosting;
  if (data_lines_ == 0) {
    first_data_.assign(body);
  } else if (body != first_data_) {
    return Verdict::kNoPosting;
  }
  if (++data_lines_ == kIdenticalDataLines) return Verdict::kPosting;
  if (!hold_line) return Verdict::kNoPosting;
  hold(line, lines);
  return Verdict::kHold;
}

}  // namespace peltrak
