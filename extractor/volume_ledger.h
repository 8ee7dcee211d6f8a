// The volumes of the multi-volume postings of one pass: which volume marks "(n/m)"
// each posting carried, and at which lines its volumes began, so that the numbers
// no mark carried can be told at the end. Postings are told apart by the base
// name of their ish files, without regard to case.
#ifndef PELTRAK_EXTRACTOR_VOLUME_LEDGER_H_
#define PELTRAK_EXTRACTOR_VOLUME_LEDGER_H_

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/console.h"
#include "platform/text_stream.h"

namespace peltrak {

/// A volume mark found in a line: the columns of its "(" and its "/", and whether it ends
/// the block.
struct VolumeMark {
  bool found = false;
  bool closing = false;
  std::size_t open = 0;
  std::size_t slash = 0;
};

/// The number and count of a mark, each a plain decimal number from 1 to 99 with the
/// number not above the count; both 0 when the mark is not of that form.
struct MarkNumbers {
  int number = 0;
  int count = 0;
};

/// Reads `mark` of `line`: the number between "(" and "/", the count from "/" to ")".
MarkNumbers read_mark_numbers(const LineView& line, const VolumeMark& mark);

/// The volumes of this pass's multi-volume postings, by base name.
class VolumeLedger {
 public:
  /// A volume of the posting `base` begins with the header at `line`; the marks recorded
  /// from now on are this posting's.
  void begin_volume(std::string_view base, std::int64_t line);
  /// The marks that follow belong to no multi-volume posting (another kind of header).
  void end_posting() { current_ = kNone; }
  /// Records `mark` of `line` for the current posting, if any; a closing mark ends it.
  void record(const LineView& line, const VolumeMark& mark);
  /// Warns of every volume number from 1 to the largest count that no mark carried.
  void report(Console& console) const;

 private:
  struct Posting {
    std::string base;                   // as its first header spelled it
    std::vector<std::int64_t> headers;  // the lines where its volumes began
    std::bitset<100> marked;            // the numbers its marks carried
    int count = 0;                      // the largest count of its marks
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::vector<Posting> postings_;                         // in the order of their first volume
  std::unordered_map<std::string, std::size_t> by_base_;  // folded base to its posting
  std::size_t current_ = kNone;                           // the posting whose block is open
};

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_VOLUME_LEDGER_H_
