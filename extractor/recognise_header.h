// Block header recognition: a header is a pair of lines, the header line (the
// line under decision) and the line after it that completes it.
//
// Every form a header takes is a row of kHeaderForms: what its header line begins
// with, the line that completes it, the columns of its file name, where the header
// line itself goes, and the kind of block it opens. Recognition, the naming of its
// ish file and the routing of its header line all read the row a header matched.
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

/// What a header line begins with.
enum class HeaderKind {
  kEscape,   // ESC
  kBracket,  // "["
  kAngle,    // "<<< ", after colour sequences in a title in colour
};

/// Where a form's prefix stands on its header line.
enum class Opening {
  kAtStart,      // at column 0
  kAfterColour,  // after one or more colour sequences: a title in colour
};

/// The line after a header line that completes the header.
enum class Completion {
  kSingleFile,  // begins with "!!" or "##": the posting is one file
  kVolume,      // begins with "===": a volume of a multi-volume posting
};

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
  HeaderKind kind;
  Opening opening;
  std::string_view prefix;  // what the header line begins with, where `opening` says
  Completion completion;
  NameColumns name;
  bool named_by_title;  // where its name columns hold no name, an encoder's title names it
  HeaderLineRoute header_line;
  BlockMode block;
};

/// Every form of header, in the order in which a pair is judged: the first row it matches
/// decides. A header line in colour is judged as the "<<< " line within the colour, whose
/// columns its name columns then count. A title in the encoder's form is none of these: its
/// posting is told by its shape (encoder_posting.h).
inline constexpr std::array<HeaderForm, 6> kHeaderForms = {{
    // A "<<< " header line in colour.
    {HeaderKind::kAngle, Opening::kAfterColour, "<<< ", Completion::kSingleFile, kNameColumns,
     false, HeaderLineRoute::kRemainderAndIsh, BlockMode::kAngle},
    {HeaderKind::kAngle, Opening::kAfterColour, "<<< ", Completion::kVolume, kNameColumns, false,
     HeaderLineRoute::kRemainderAndIsh, BlockMode::kAngle},
    // The plain forms.
    {HeaderKind::kAngle, Opening::kAtStart, "<<< ", Completion::kSingleFile, kNameColumns, false,
     HeaderLineRoute::kRemainderAndIsh, BlockMode::kAngle},
    {HeaderKind::kAngle, Opening::kAtStart, "<<< ", Completion::kVolume, kNameColumns, false,
     HeaderLineRoute::kRemainderAndIsh, BlockMode::kAngle},
    {HeaderKind::kBracket, Opening::kAtStart, "[", Completion::kSingleFile, kNameColumns, false,
     HeaderLineRoute::kClassified, BlockMode::kBracket},
    {HeaderKind::kEscape, Opening::kAtStart, "\x1B", Completion::kSingleFile, kEscapeNameColumns,
     false, HeaderLineRoute::kClassified, BlockMode::kBracket},
}};

/// The form of an encoder's title once its shape has shown it a posting: named by its title
/// where its name columns hold no 8.3 name, the title to the remainder and the ish file.
inline constexpr HeaderForm kEncoderTitleForm = {HeaderKind::kAngle,
                                                 Opening::kAtStart,
                                                 "<<< ",
                                                 Completion::kSingleFile,
                                                 kNameColumns,
                                                 true,
                                                 HeaderLineRoute::kRemainderAndIsh,
                                                 BlockMode::kAngle};

/// The first bytes of the lines that complete a header of `completion`.
constexpr std::string_view completion_first_bytes(Completion completion) {
  switch (completion) {
    case Completion::kSingleFile:
      return "!#";
    case Completion::kVolume:
      return "=";
  }
  return "";
}

/// A 256-entry table of the bytes that begin a header line of some form (`header_lines`), or
/// a line that completes one (otherwise).
constexpr std::array<bool, 256> header_first_bytes(bool header_lines) {
  std::array<bool, 256> table{};
  for (const HeaderForm& form : kHeaderForms) {
    if (!header_lines) {
      for (char c : completion_first_bytes(form.completion))
        table[static_cast<unsigned char>(c)] = true;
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
