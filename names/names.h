// Name helpers shared by every platform: MS-DOS compares names without regard
// to case, and only ASCII letters have a case there, so names are compared and
// indexed that way; a list of directories such as PATH is split into its
// entries. The DOS path helpers read a path in a code page given by its lead
// bytes (Shift-JIS unless told otherwise), so that a trail byte 0x5C is never
// taken for a separator; the Windows platform uses them with the lead bytes of
// the system's ANSI code page, and every build compiles and tests them.
#ifndef PELTRAK_NAMES_NAMES_H_
#define PELTRAK_NAMES_NAMES_H_

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace peltrak {

/// `name` with the ASCII letters A to Z made lower case; every other byte unchanged.
std::string fold_case(std::string_view name);

/// True when the two names are equal without regard to ASCII case.
bool equal_folded(std::string_view a, std::string_view b);

/// Names told apart without regard to ASCII case, each kept as it was first added and
/// numbered from 0 in the order added. A run keeps one name per file it makes, and may make
/// a hundred thousand, so a name costs its bytes, three numbers and a byte: the names lie one
/// after another in one string, and an open-addressing table of their numbers finds them.
/// Beside each slot lies a byte of its name's hash, so that a search reads the names only
/// where that byte matches: a name not there is told after a glance along the bytes.
class FoldedIndex {
 public:
  /// The number of `name`, which is added unless a name equal to it without regard to case
  /// is there already; `*added` (when given) tells which.
  std::uint32_t insert(std::string_view name, bool* added = nullptr);
  /// The number of the name equal to `name` without regard to case; -1 when there is none.
  std::int64_t find(std::string_view name) const;
  /// The name numbered `number`, as it was first added.
  std::string_view name(std::uint32_t number) const {
    return std::string_view(names_).substr(starts_[number], starts_[number + 1] - starts_[number]);
  }
  /// How many names there are.
  std::size_t size() const { return starts_.size() - 1; }

 private:
  static std::uint64_t hash(std::string_view name);
  // The tag of a hash: from 1 to 255, 0 being an empty slot's.
  static std::uint8_t tag_of(std::uint64_t hash) {
    return static_cast<std::uint8_t>(1 + (hash >> 56) % 255);
  }
  // The slot that holds `name`, of hash `h`, or the empty one where it belongs, in the table
  // of `tags` and `slots`.
  std::size_t slot_of(std::string_view name, std::uint64_t h, const std::vector<std::uint8_t>& tags,
                      const std::vector<std::uint32_t>& slots) const;
  void grow();

  std::string names_;                    // every name, one after another
  std::deque<std::uint32_t> starts_{0};  // where name n begins; its end is where n+1 begins;
                                         // a deque grows without a second copy at once
  std::vector<std::uint32_t> slots_;     // a name's number + 1; 0 for an empty slot
  std::vector<std::uint8_t> tags_;       // by slot: the tag of its name's hash; 0 when empty
};

/// The entries of a list such as PATH, separated by `separator`; empty entries left out.
std::vector<std::string> list_entries(std::string_view list, char separator);

/// The entries of a PATH as cmd.exe reads them: separated by ';' outside double quotes, the
/// quotes removed (`"C:\Tools\ish bin"` is C:\Tools\ish bin, and a ';' between quotes is
/// part of its entry); empty entries left out.
std::vector<std::string> cmd_path_entries(std::string_view list);

/// True when `c` is a Shift-JIS lead byte (0x81 to 0x9F or 0xE0 to 0xFC).
bool is_shift_jis_lead(char c);

/// True when `c` may stand after a lead byte as the second byte of a Shift-JIS character
/// (0x40 to 0x7E or 0x80 to 0xFC); 0x5C, the code of '\\', is one of them.
bool is_shift_jis_trail(char c);

/// The bytes of a code page that begin a two-byte character; none in a single-byte one.
class LeadBytes {
 public:
  /// A single-byte code page: no lead bytes.
  LeadBytes() = default;
  /// The lead bytes of `code_page` as this table knows them: 932 (Shift-JIS) 0x81 to 0x9F
  /// and 0xE0 to 0xFC; 936 (GBK), 949 (UHC) and 950 (Big5) 0x81 to 0xFE; none otherwise.
  static LeadBytes of_code_page(unsigned code_page);
  /// Marks the bytes `first` to `last` as lead bytes; returns this table.
  LeadBytes& add(unsigned char first, unsigned char last);
  /// True when `c` begins a two-byte character.
  bool is_lead(char c) const { return set_[static_cast<unsigned char>(c)]; }

 private:
  std::bitset<256> set_;
};

/// Where the last component of a POSIX path begins: after its last '/'.
std::size_t posix_name_offset(std::string_view path);

/// `dir` and `name` joined by a '/'; none is added after one, nor to an empty `dir`.
std::string posix_join_path(std::string_view dir, std::string_view name);

/// The lead bytes of Shift-JIS, the logs' own code page.
const LeadBytes& shift_jis_lead_bytes();

/// Where the last component of a DOS path begins: after its last '\\', '/' or ':' that is
/// no trail byte of a character that begins with a byte of `lead`.
std::size_t dos_name_offset(std::string_view path, const LeadBytes& lead = shift_jis_lead_bytes());

/// `dir` and `name` joined by a backslash; none is added after '\\', '/' or ':'.
std::string dos_join_path(std::string_view dir, std::string_view name,
                          const LeadBytes& lead = shift_jis_lead_bytes());

/// `path` as Windows resolves it: without the blanks and dots that end its last component
/// ("MAIL . " is MAIL), unless nothing, ".", or "..", would be left of that component.
std::string dos_resolved_path(std::string_view path,
                              const LeadBytes& lead = shift_jis_lead_bytes());

/// True when the file name (no directory, in UTF-16) names a device as Windows resolves
/// it: CON, PRN, AUX, NUL, CLOCK$, CONIN$, CONOUT$, COM and LPT followed by a digit 0 to 9
/// or a superscript one, two or three; in any case, with any extension, and with blanks
/// before the extension or dots and blanks at the end.
bool is_dos_device_name(std::u16string_view name);

}  // namespace peltrak

#endif  // PELTRAK_NAMES_NAMES_H_
