// Block header recognition: a header is a pair of lines, the header line (the
// line under decision) and the line after it that completes it.
//
// Every form a header takes is a row of kHeaderForms: what its header line begins
// with and where, the line that completes it, the columns of its file name, and where
// the header line itself goes. Recognition, the naming of its ish file and the routing
// of its header line all read the row a header matched; a new form of a known
// completion is one row, one of a new completion that row and its Completion beside it.
#ifndef PELTRAK_EXTRACTOR_RECOGNISE_HEADER_H_
#define PELTRAK_EXTRACTOR_RECOGNISE_HEADER_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "extractor/column_window.h"
#include "extractor/pass_state.h"

namespace peltrak {

/// The byte ESC, with which one form of header line begins.
inline constexpr char kEsc = 0x1B;

/// Where a form's prefix stands on its header line.
enum class Opening {
  kAtStart,      // at column 0
  kAfterColour,  // after one or more colour sequences: a header line in colour
};

/// The line after a header line that completes the header: one that begins with one of its
/// prefixes.
struct Completion {
  std::array<std::string_view, 2> prefixes;  // an empty one stands for none
  bool volume;                               // it opens a volume of a multi-volume posting
};

/// A line beginning "!!" or "##": the posting is one file.
inline constexpr Completion kSingleFile{{"!!", "##"}, false};
/// A line beginning "===": a volume of a multi-volume posting.
inline constexpr Completion kVolume{{"===", ""}, true};

/// Where a header line itself goes.
enum class HeaderLineRoute {
  kRemainderAndIsh,  // to the remainder and to the ish file
  kClassified,       // where the in-block classification puts it, as any line of the block
};

/// Where a header line's file name stands: it begins in column `start` and ends with the
/// first '.' in `dot`, the eight columns after it.
struct NameColumns {
  std::size_t start;
  ColumnWindow dot;
};

/// The name columns of a name beginning in column `start`.
constexpr NameColumns name_from(std::size_t start) {
  return NameColumns{start, ColumnWindow{start + 1, start + 8}};
}

/// The name columns of an ESC header line, a column later than those of the other forms.
inline constexpr NameColumns kEscapeNameColumns = name_from(5);
/// The name columns of a "[" or "<<< " header line.
inline constexpr NameColumns kNameColumns = name_from(4);

/// One form of header.
struct HeaderForm {
  Opening opening;
  std::string_view prefix;       // what the header line begins with, where `opening` says
  const Completion* completion;  // the line that completes it; none for an encoder's title
  NameColumns name;
  HeaderLineRoute header_line;
};

/// Every form of header, in the order in which a pair is judged: the first row it matches
/// decides. A header line in colour is judged as the "<<< " line within the colour, whose
/// columns its name columns then count. A title in the encoder's form is none of these: its
/// posting is told by its shape (encoder_posting.h).
inline constexpr std::array<HeaderForm, 6> kHeaderForms = {{
    {Opening::kAfterColour, "<<< ", &kSingleFile, kNameColumns, HeaderLineRoute::kRemainderAndIsh},
    {Opening::kAfterColour, "<<< ", &kVolume, kNameColumns, HeaderLineRoute::kRemainderAndIsh},
    {Opening::kAtStart, "<<< ", &kSingleFile, kNameColumns, HeaderLineRoute::kRemainderAndIsh},
    {Opening::kAtStart, "<<< ", &kVolume, kNameColumns, HeaderLineRoute::kRemainderAndIsh},
    {Opening::kAtStart, "[", &kSingleFile, kNameColumns, HeaderLineRoute::kClassified},
    {Opening::kAtStart, "\x1B", &kSingleFile, kEscapeNameColumns, HeaderLineRoute::kClassified},
}};

/// The form of an encoder's title once its shape has shown it a posting: its name in the name
/// columns of a "<<< " line (or, where they hold no 8.3 name, its title's name), the title to
/// the remainder and the ish file.
inline constexpr HeaderForm kEncoderTitleForm = {Opening::kAtStart, "<<< ", nullptr, kNameColumns,
                                                 HeaderLineRoute::kRemainderAndIsh};

/// A 256-entry table of the bytes that begin a header line of some form (`header_lines`), or
/// a line that completes one (otherwise).
constexpr std::array<bool, 256> header_first_bytes(bool header_lines) {
  std::array<bool, 256> table{};
  for (const HeaderForm& form : kHeaderForms) {
    if (!header_lines) {
      for (std::string_view prefix : form.completion->prefixes)
        if (!prefix.empty()) table[static_cast<unsigned char>(prefix[0])] = true;
    } else {
      char first = form.opening == Opening::kAfterColour ? kEsc : form.prefix[0];
      table[static_cast<unsigned char>(first)] = true;
    }
  }
  return table;
}

inline constexpr std::array<bool, 256> kHeaderLineFirstBytes = header_first_bytes(true);
inline constexpr std::array<bool, 256> kCompletionFirstBytes = header_first_bytes(false);

/// A cheap first look on every pair: false when the pair cannot be a header, because its header
/// line does not begin as one of kHeaderForms ("[", ESC or "<"), or the line after it not as
/// one of their completions ("!", "#" or "=").
/// Most pairs fail it and need no call of recognise_header.
inline bool may_be_header(const LineView& prev, const LineView& cur) {
  if (prev.size == 0 || cur.size == 0) return false;
  return kHeaderLineFirstBytes[static_cast<unsigned char>(prev.data[0])] &&
         kCompletionFirstBytes[static_cast<unsigned char>(cur.data[0])];
}

/// A recognised header.
struct Header {
  const HeaderForm* form = nullptr;  // the row of kHeaderForms it matched
  LineView line;                     // its header line as its name and count are read
  NameColumns name = kNameColumns;   // where its name stands in `line`
  bool volume = false;               // it opens a volume of a multi-volume posting
  PostingForm posting;               // what it tells of its posting
};

/// Judges the pair (`prev`, `cur`): the header they make, by the first row of kHeaderForms
/// they match; nothing when they make none, and nothing for a title in the encoder's form. The
/// header's `line` is `prev`, or for a title in colour the part of `prev` after its colour
/// sequences; it views the bytes of `prev`. Besides telling an encoder's title, reads columns 0 to
/// 3 of `prev` and 0 to 2 of `cur` only.
std::optional<Header> recognise_header(const LineView& prev, const LineView& cur);

/// Opens the block of `header`: sets `found_header`, `block_mode`, `volume_state` and the
/// posting's form.
void enter_block(const Header& header, RunState& run, PassState& pass);

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_RECOGNISE_HEADER_H_
