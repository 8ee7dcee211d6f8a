// The volumes of the multi-volume postings of one pass: which volume marks "(n/m)"
// each posting carried, and at which lines its volumes began, so that the numbers
// no mark carried can be told at the end, and a number that a later volume carries
// again is told as it comes. Postings are told apart by the base name of their ish
// files, without regard to case. A Part line may number a volume up to the last the
// encoder names (.z99, the 1799th); the marks "(n/m)" of the other forms count from 1 to 99.
#ifndef PELTRAK_EXTRACTOR_VOLUME_LEDGER_H_
#define PELTRAK_EXTRACTOR_VOLUME_LEDGER_H_

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "names/names.h"
#include "text/console.h"
#include "text/text_stream.h"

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
  /// A volume of the posting `base` begins with the header at `line`, whose file the log
  /// names `shown` (as messages show it); the marks recorded from now on are this volume's.
  void begin_volume(std::string_view base, std::string shown, std::int64_t line);
  /// The marks that follow belong to no multi-volume posting (another kind of header).
  void end_posting() { current_ = kNone; }
  /// Records `mark` of `line` for the current volume, if any; a closing mark ends it. A
  /// number that an earlier volume of the posting carried is told on `console`, with
  /// `written_to`, the file the volume's lines go to (empty when they stay in the remainder).
  void record(const LineView& line, const VolumeMark& mark, const std::string& written_to,
              Console& console);
  /// Records the Part line of the current volume: volume `number` of `volumes`, each from 1
  /// to kMostParts with the number not above the count; others are not recorded. Told as
  /// record().
  void record_part(std::int64_t number, std::int64_t volumes, const std::string& written_to,
                   Console& console);
  /// How many volumes of the current posting began in this log so far, the current one
  /// counted; 0 when no multi-volume posting is current.
  std::int64_t volumes_begun() const;
  /// True the first time it is asked for the current posting, so that a warning about its
  /// volumes is given once per posting; false when no multi-volume posting is current.
  bool first_warning();

  /// The most volumes a Part line is taken to number: as many as the encoder has names for.
  static constexpr int kMostParts = 1799;
  /// Warns of every volume number from 1 to the largest count that no mark carried.
  void report(Console& console) const;

 private:
  // A log may hold thousands of postings: each is a few numbers, its base name is kept by
  // `bases_` under the posting's number, and the headers after its first are chained in
  // `more_headers_`.
  struct Posting {
    std::int64_t first_header;    // the line where its first volume began
    std::uint32_t last_more = 0;  // 1 + the index of its latest further header; 0 for none
    std::uint32_t last_seen = 0;  // 1 + the index of its latest entry in `seen_`; 0 for none
    int count = 0;                // the largest count of its marks
    std::uint32_t volumes = 1;    // the volumes begun
    bool warned = false;          // a warning about its volumes was given
    std::bitset<100> marked;      // the numbers from 1 to 99 its marks carried
  };
  struct MoreHeader {
    std::int64_t line;
    std::uint32_t before;  // 1 + the index of the posting's header before it; 0 for the first
  };
  // The header line of the volume that first carried a number, one entry per number of a
  // posting, chained as `more_headers_` are. A number that came first with the volume it
  // numbers (volume n of a posting carrying n, as nearly all do) needs no entry: the
  // posting's nth header is that line.
  struct SeenNumber {
    std::int64_t header;
    std::uint32_t before;  // 1 + the index of the posting's entry before it; 0 for the first
    int number;
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The lines where the volumes of `posting` began, in order.
  std::vector<std::int64_t> headers_of(const Posting& posting) const;
  // Records that the current volume carries volume `number` of `count`; tells a number an
  // earlier volume carried.
  void note_number(int number, int count, const std::string& written_to, Console& console);
  // The header line of the volume of `posting` that first carried `number`, which one did.
  std::int64_t first_with(const Posting& posting, int number) const;
  // True when the mark or Part line `number` of the posting numbered `at` was recorded.
  bool is_marked(std::size_t at, int number) const;
  // Records that the current posting carried `number`.
  void mark(int number);

  // Deques, not vectors: they grow a few hundred bytes at a time, where a vector's growth
  // holds its old and its new copy at once, and so adds to the peak memory of a run.
  FoldedIndex bases_;                    // the base names, as first spelled, numbered as postings_
  std::deque<Posting> postings_;         // in the order of their first volume
  std::deque<MoreHeader> more_headers_;  // every header but a posting's first
  std::deque<SeenNumber> seen_;          // where each posting's numbers came first
  std::size_t current_ = kNone;          // the posting whose block is open
  std::int64_t current_header_ = 0;      // the header line of its open volume
  std::string current_shown_;            // the name the log gives that volume's file
  std::bitset<100> numbers_here_;        // the numbers from 1 to 99 the open volume carried
  int number_here_ = 0;                  // the number from 100 on its Part line gave, if any
  // The Part lines from 100 on, by posting: kept apart, since few postings have them.
  std::map<std::size_t, std::vector<bool>> high_parts_;
};

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_VOLUME_LEDGER_H_
