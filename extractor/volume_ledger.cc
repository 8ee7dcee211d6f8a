// The volumes of the multi-volume postings; see volume_ledger.h.
//
// A posting's count is the largest count its marks gave; the numbers from 1 to it
// that no mark carried are the volumes missing from the log. A posting none of
// whose marks could be read gives no count, and so no report: nothing says how many
// volumes it has.
//
// A number that a volume carries when an earlier volume of the posting carried it
// already is a volume that came again: the same volume pasted twice, or a second
// posting of the name in several volumes. Its lines go to a file of their own (the next
// free volume number), and the decoder would take the two for one posting, so it is told
// once per such volume, with the line where the number came first. Marks of one volume
// that repeat its own number are no second volume.
#include "extractor/volume_ledger.h"

#include "names/names.h"

namespace peltrak {

namespace {

// The value of `text` when it is one or more decimal digits worth 1 to 99; else 0.
int plain_volume_number(std::string_view text) {
  if (text.empty()) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > 99) return 0;
  }
  return value;
}

// "10, 55": the lines where a posting's volumes began.
std::string line_list(const std::vector<std::int64_t>& lines) {
  std::string text;
  for (std::int64_t line : lines) {
    if (!text.empty()) text += ", ";
    text += std::to_string(line);
  }
  return text;
}

}  // namespace

MarkNumbers read_mark_numbers(const LineView& line, const VolumeMark& mark) {
  std::size_t close = mark.slash + 1;
  while (close < line.size && line.data[close] != ')') ++close;
  if (close >= line.size) return {};
  int number = plain_volume_number(line.text().substr(mark.open + 1, mark.slash - mark.open - 1));
  int count = plain_volume_number(line.text().substr(mark.slash + 1, close - mark.slash - 1));
  if (number == 0 || count == 0 || number > count) return {};
  return MarkNumbers{number, count};
}

void VolumeLedger::begin_volume(std::string_view base, std::string shown, std::int64_t line) {
  bool added = false;
  current_ = bases_.insert(base, &added);
  current_header_ = line;
  current_shown_ = std::move(shown);
  numbers_here_.reset();
  number_here_ = 0;
  if (added) {
    postings_.push_back(Posting{line, 0, 0, 0, 1, false, {}});
    return;
  }
  Posting& posting = postings_[current_];
  ++posting.volumes;
  more_headers_.push_back(MoreHeader{line, posting.last_more});
  posting.last_more = static_cast<std::uint32_t>(more_headers_.size());
}

std::vector<std::int64_t> VolumeLedger::headers_of(const Posting& posting) const {
  std::vector<std::int64_t> lines;
  for (std::uint32_t more = posting.last_more; more != 0; more = more_headers_[more - 1].before)
    lines.push_back(more_headers_[more - 1].line);
  lines.push_back(posting.first_header);
  return {lines.rbegin(), lines.rend()};
}

// A number with no entry came first with the volume it numbers, as volumes usually do.
std::int64_t VolumeLedger::first_with(const Posting& posting, int number) const {
  for (std::uint32_t at = posting.last_seen; at != 0; at = seen_[at - 1].before)
    if (seen_[at - 1].number == number) return seen_[at - 1].header;
  return headers_of(posting)[static_cast<std::size_t>(number) - 1];
}

bool VolumeLedger::is_marked(std::size_t at, int number) const {
  if (number < 100) return postings_[at].marked.test(static_cast<std::size_t>(number));
  auto high = high_parts_.find(at);
  return high != high_parts_.end() && static_cast<std::size_t>(number) < high->second.size() &&
         high->second[static_cast<std::size_t>(number)];
}

void VolumeLedger::mark(int number) {
  if (number < 100) {
    postings_[current_].marked.set(static_cast<std::size_t>(number));
    return;
  }
  std::vector<bool>& high = high_parts_[current_];
  if (high.size() <= static_cast<std::size_t>(number)) high.resize(number + 1);
  high[static_cast<std::size_t>(number)] = true;
}

void VolumeLedger::note_number(int number, int count, const std::string& written_to,
                               Console& console) {
  Posting& posting = postings_[current_];
  if (count > posting.count) posting.count = count;
  if (number < 100 ? numbers_here_.test(static_cast<std::size_t>(number)) : number_here_ == number)
    return;
  if (number < 100) {
    numbers_here_.set(static_cast<std::size_t>(number));
  } else {
    number_here_ = number;
  }
  if (!is_marked(current_, number)) {
    mark(number);
    if (number == static_cast<int>(posting.volumes)) return;  // its header tells the line
    seen_.push_back(SeenNumber{current_header_, posting.last_seen, number});
    posting.last_seen = static_cast<std::uint32_t>(seen_.size());
    return;
  }
  std::string where =
      written_to.empty() ? "its lines stay in the remainder" : "written to " + written_to;
  console.warn("%s: volume %d of %d came again at line %lld (first at line %lld); %s",
               current_shown_.c_str(), number, count, static_cast<long long>(current_header_),
               static_cast<long long>(first_with(posting, number)), where.c_str());
}

void VolumeLedger::record(const LineView& line, const VolumeMark& mark,
                          const std::string& written_to, Console& console) {
  if (current_ == kNone) return;
  MarkNumbers numbers = read_mark_numbers(line, mark);
  if (numbers.number != 0) note_number(numbers.number, numbers.count, written_to, console);
  if (mark.closing) current_ = kNone;
}

void VolumeLedger::record_part(std::int64_t number, std::int64_t volumes,
                               const std::string& written_to, Console& console) {
  if (current_ == kNone || number < 1 || volumes > kMostParts || number > volumes) return;
  note_number(static_cast<int>(number), static_cast<int>(volumes), written_to, console);
}

std::int64_t VolumeLedger::volumes_begun() const {
  return current_ == kNone ? 0 : postings_[current_].volumes;
}

bool VolumeLedger::first_warning() {
  if (current_ == kNone || postings_[current_].warned) return false;
  postings_[current_].warned = true;
  return true;
}

void VolumeLedger::report(Console& console) const {
  for (std::size_t at = 0; at < postings_.size(); ++at) {
    const Posting& posting = postings_[at];
    const char* found = posting.last_more == 0 ? "volume found at line" : "volumes found at lines";
    std::string base(bases_.name(static_cast<std::uint32_t>(at)));
    for (int n = 1; n <= posting.count; ++n) {
      if (is_marked(at, n)) continue;
      console.warn("%s: volume %d of %d is not in this log (%s %s)", base.c_str(), n, posting.count,
                   found, line_list(headers_of(posting)).c_str());
    }
  }
}

}  // namespace peltrak
