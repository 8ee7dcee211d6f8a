// The encoder's lines; see encoder_lines.h.
//
// Each reader walks the line with a cursor and takes a fixed text, a number or a
// word in turn; any byte out of place makes the line no line of that kind. Numbers
// are taken as at most nine digits, so that no value can overflow.
#include "extractor/encoder_lines.h"

namespace peltrak {

namespace {

constexpr char kEscape = 0x1B;

// A cursor over the text of a line, its line end left out.
class Cursor {
 public:
  explicit Cursor(const LineView& line) : text_(line.text()) {
    if (!text_.empty() && text_.back() == '\n') text_.remove_suffix(1);
  }
  // Takes `word` when the text goes on with it.
  bool take(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  // Takes one to nine decimal digits into `*value`.
  bool take_number(std::int64_t* value) {
    std::size_t start = at_;
    *value = 0;
    while (at_ < text_.size() && at_ - start < 9 && text_[at_] >= '0' && text_[at_] <= '9')
      *value = *value * 10 + (text_[at_++] - '0');
    return at_ > start && (at_ == text_.size() || text_[at_] < '0' || text_[at_] > '9');
  }
  // Takes the bytes up to the next blank or tab, at least one, at most `longest`.
  std::optional<std::string_view> take_word(std::size_t longest) {
    std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != '\t') ++at_;
    if (at_ == start || at_ - start > longest) return std::nullopt;
    return text_.substr(start, at_ - start);
  }
  // Takes the bytes up to and including the next `word`, at least one byte before it: the
  // system a title names ("UNIX", "MS-DOS or Human68K") may hold blanks.
  bool skip_past(std::string_view word) {
    std::size_t found = text_.find(word, at_);
    if (found == std::string_view::npos || found == at_) return false;
    at_ = found + word.size();
    return true;
  }
  std::string_view rest() const { return text_.substr(at_); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// True when `name` holds a '.' with at least one byte before it and one after it.
bool has_inner_dot(std::string_view name) {
  std::size_t dot = name.find('.', 1);
  return dot != std::string_view::npos && dot + 1 < name.size();
}

// The length of the colour sequence at the start of `text`; 0 when there is none.
std::size_t colour_at(std::string_view text) {
  if (text.size() < 3 || text[0] != kEscape || text[1] != '[') return 0;
  std::size_t at = 2;
  while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == ';')) ++at;
  return at < text.size() && text[at] == 'm' ? at + 1 : 0;
}

// `text` without the colour sequences that end it, the last first.
std::string_view without_trailing_colour(std::string_view text) {
  for (std::size_t esc = text.rfind(kEscape);
       esc != std::string_view::npos && colour_at(text.substr(esc)) == text.size() - esc;
       esc = text.rfind(kEscape))
    text.remove_suffix(text.size() - esc);
  return text;
}

}  // namespace

std::size_t colour_sequence_length(const LineView& line, std::size_t at) {
  return at < line.size ? colour_at(line.text().substr(at)) : 0;
}

LineView without_leading_colour(const LineView& line) {
  std::size_t skip = 0;
  while (std::size_t length = colour_sequence_length(line, skip)) skip += length;
  return LineView{line.data + skip, line.size - skip, line.cut};
}

LineView without_colour(const LineView& line, std::string& out) {
  LineView body = without_leading_colour(line);
  std::string_view text = body.text();
  bool line_end = !text.empty() && text.back() == '\n';
  if (line_end) text.remove_suffix(1);
  text = without_trailing_colour(text);
  out.assign(text);
  if (line_end) out += '\n';
  return LineView{out.data(), out.size(), line.cut};
}

std::optional<std::string_view> encoder_title_name(const LineView& title) {
  Cursor cursor(title);
  if (!cursor.take("<<< ")) return std::nullopt;
  std::optional<std::string_view> name = cursor.take_word(kMaxTitleName);
  if (!name || !has_inner_dot(*name) || !cursor.take(" for ")) return std::nullopt;
  return name;
}

std::optional<EncoderTitle> read_encoder_title(const LineView& title) {
  std::optional<std::string_view> name = encoder_title_name(title);
  if (!name) return std::nullopt;
  Cursor cursor(title);
  EncoderTitle read{*name, 0};
  if (!cursor.take("<<< ") || !cursor.take(*name) || !cursor.take(" for ") ||
      !cursor.skip_past(" ( use ") || !cursor.take_word(64) || !cursor.take(" ish ) [ ") ||
      !cursor.take_number(&read.lines) || !cursor.take(" lines ]"))
    return std::nullopt;
  return read;
}

std::optional<PartLine> read_part_line(const LineView& line) {
  Cursor cursor(line);
  PartLine part;
  if (!cursor.take("<<< Part ") || !cursor.take_number(&part.number) || !cursor.take("/") ||
      !cursor.take_number(&part.volumes) || !cursor.take(" [ ") ||
      !cursor.take_number(&part.lines) || !cursor.take(" lines ] >>>"))
    return std::nullopt;
  std::string_view rest = cursor.rest();
  while (!rest.empty()) {
    if (rest[0] == ' ' || rest[0] == '\t') {
      rest.remove_prefix(1);
    } else if (std::size_t length = colour_at(rest)) {
      rest.remove_prefix(length);
    } else {
      return std::nullopt;
    }
  }
  return part;
}

std::string_view line_body(const LineView& line) {
  std::string_view text = without_leading_colour(line).text();
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  for (std::size_t before = text.size() + 1; before != text.size();) {
    before = text.size();
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    text = without_trailing_colour(text);
  }
  return text;
}

std::optional<LineMark> read_line_mark(std::string_view body, std::string_view name) {
  Cursor cursor(LineView{body.data(), body.size(), false});
  LineMark mark;
  if (!cursor.take("--- ") || !cursor.take(name) || !cursor.take(" (") ||
      !cursor.take_number(&mark.number) || !cursor.take("/") || !cursor.take_number(&mark.count) ||
      !cursor.take(") ---") || !cursor.rest().empty())
    return std::nullopt;
  return mark;
}

}  // namespace peltrak
