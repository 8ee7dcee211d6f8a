// Case folding as MS-DOS does it, and DOS paths in a code page; see names.h.
#include "names/names.h"

namespace peltrak {

namespace {
// One byte with A to Z made lower case.
char fold_byte(char c) {
  // The range test does not depend on the locale, and bytes from 0x80 up pass through unchanged.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when `c` separates the components of a DOS path.
bool is_dos_separator(char c) {
  return c == '\\' || c == '/' || c == ':';
}

// True for the characters Windows drops from the end of a path's last component.
template <typename Char>
bool is_trailing_filler(Char c) {
  return c == ' ' || c == '.';
}
}  // namespace

std::string fold_case(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = fold_byte(c);
  return folded;
}

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold_byte(a[i]) != fold_byte(b[i])) return false;
  return true;
}

// Numbers are given in order of insertion and stay fixed when the table grows, so callers may use
// them as indices into tables of their own, as VolumeLedger does with its postings.
std::uint32_t FoldedIndex::insert(std::string_view name, bool* added) {
  // Keeps at most three quarters of the slots in use, so slot_of() always meets an empty slot and
  // its loop ends. With 64 slots the 48th name still fits (192 > 192 is false) and the 49th
  // doubles the table. An unused index has no slots, so its first insert allocates them.
  if ((size() + 1) * 4 > slots_.size() * 3) grow();
  std::uint64_t h = hash(name);
  std::size_t slot = slot_of(name, h, tags_, slots_);
  bool is_new = tags_[slot] == 0;
  if (added) *added = is_new;
  if (!is_new) return slots_[slot] - 1;
  // Must be read before the push to `starts_` below, because size() is derived from that deque.
  auto number = static_cast<std::uint32_t>(size());
  slots_[slot] = number + 1;
  tags_[slot] = tag_of(h);
  names_.append(name);
  starts_.push_back(static_cast<std::uint32_t>(names_.size()));
  return number;
}

std::int64_t FoldedIndex::find(std::string_view name) const {
  // Before the first insert there is no slot to probe, and the mask in slot_of() would wrap round.
  if (slots_.empty()) return -1;
  std::size_t slot = slot_of(name, hash(name), tags_, slots_);
  return tags_[slot] == 0 ? -1 : static_cast<std::int64_t>(slots_[slot]) - 1;
}

// FNV-1a of the name with A to Z made lower case.
std::uint64_t FoldedIndex::hash(std::string_view name) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // Each byte is folded before it is mixed in, so names that equal_folded() takes for equal have
  // the same hash and begin their search at the same slot.
  for (char c : name) h = (h ^ static_cast<unsigned char>(fold_byte(c))) * 0x100000001b3ull;
  return h;
}

// Linear probing. The tables are parameters because grow() searches the new pair while the members
// still hold the old one.
std::size_t FoldedIndex::slot_of(std::string_view name, std::uint64_t h,
                                 const std::vector<std::uint8_t>& tags,
                                 const std::vector<std::uint32_t>& slots) const {
  // Works as a mask only because the table size is a power of two: grow() starts at 64 and
  // doubles.
  std::size_t mask = slots.size() - 1;
  std::size_t slot = static_cast<std::size_t>(h) & mask;
  std::uint8_t tag = tag_of(h);
  while (tags[slot] != 0 && (tags[slot] != tag || !equal_folded(this->name(slots[slot] - 1), name)))
    slot = (slot + 1) & mask;
  return slot;
}

// Doubles the table and places every name anew.
void FoldedIndex::grow() {
  std::size_t size = slots_.empty() ? 64 : slots_.size() * 2;
  std::vector<std::uint32_t> slots(size, 0);
  std::vector<std::uint8_t> tags(size, 0);
  for (std::size_t at = 0; at < slots_.size(); ++at) {
    if (tags_[at] == 0) continue;
    std::string_view name = this->name(slots_[at] - 1);
    // Only the tag was stored, so the full hash is computed again to find the slot in the larger
    // table.
    std::uint64_t h = hash(name);
    std::size_t slot = slot_of(name, h, tags, slots);
    slots[slot] = slots_[at];
    tags[slot] = tags_[at];
  }
  slots_.swap(slots);
  tags_.swap(tags);
}

std::vector<std::string> list_entries(std::string_view list, char separator) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  // `<=` lets the last round see an empty rest: for "a;" the second round starts at 2, finds
  // nothing to add, and moves start to 3, which ends the loop.
  while (start <= list.size()) {
    std::size_t end = list.find(separator, start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) entries.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

std::vector<std::string> cmd_path_entries(std::string_view list) {
  std::vector<std::string> entries;
  std::string entry;
  bool quoted = false;
  for (char c : list) {
    if (c == '"') {
      // A quote only switches the state and is not copied; one left open makes every later ';'
      // part of the entry.
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      if (!entry.empty()) entries.push_back(entry);
      entry.clear();
    } else {
      entry.push_back(c);
    }
  }
  if (!entry.empty()) entries.push_back(entry);
  return entries;
}

bool is_shift_jis_lead(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool is_shift_jis_trail(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

LeadBytes LeadBytes::of_code_page(unsigned code_page) {
  LeadBytes lead;
  // 0xA0 to 0xDF stay out, since code page 932 has its single-byte katakana there.
  if (code_page == 932) lead.add(0x81, 0x9F).add(0xE0, 0xFC);
  if (code_page == 936 || code_page == 949 || code_page == 950) lead.add(0x81, 0xFE);
  return lead;
}

LeadBytes& LeadBytes::add(unsigned char first, unsigned char last) {
  // The counter is wider than a byte, so a `last` of 0xFF would still end the loop.
  for (unsigned byte = first; byte <= last; ++byte) set_.set(byte);
  return *this;
}

const LeadBytes& shift_jis_lead_bytes() {
  static const LeadBytes lead = LeadBytes::of_code_page(932);
  return lead;
}

std::size_t posix_name_offset(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::string posix_join_path(std::string_view dir, std::string_view name) {
  std::string joined(dir);
  if (!dir.empty() && dir.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

// Scans from the front, because a byte 0x5C seen from the end could be a separator or a trail
// byte. For the bytes 83 5C 5C 41 the first 5C is skipped with its lead byte, the second is the
// separator, and the result is 3.
std::size_t dos_name_offset(std::string_view path, const LeadBytes& lead) {
  std::size_t offset = 0;
  for (std::size_t at = 0; at < path.size(); ++at) {
    char c = path[at];
    if (lead.is_lead(c))
      ++at;  // the trail byte belongs to the character
    else if (is_dos_separator(c))
      offset = at + 1;
  }
  return offset;
}

std::string dos_join_path(std::string_view dir, std::string_view name, const LeadBytes& lead) {
  std::string joined(dir);
  // The offset equals the size just when `dir` ends in a separator. So "C:" and "X" give "C:X",
  // while a `dir` whose last byte is a trail byte 0x5C still gets its backslash.
  if (!dir.empty() && dos_name_offset(dir, lead) != dir.size()) joined.push_back('\\');
  joined.append(name);
  return joined;
}

std::string dos_resolved_path(std::string_view path, const LeadBytes& lead) {
  std::size_t name_at = dos_name_offset(path, lead);
  std::size_t end = path.size();
  // Neither byte can be the trail byte of a pair in any of the code pages above.
  while (end > name_at && is_trailing_filler(path[end - 1])) --end;
  std::string_view name = path.substr(name_at, end - name_at);
  // A last component of only dots and blanks has been trimmed to nothing here. The path is then
  // returned whole, so that "DIR\.." does not turn into "DIR\".
  if (name.empty() || name == "." || name == "..") return std::string(path);
  return std::string(path.substr(0, end));
}

namespace {
// `name` up to its first dot, without the blanks before it, with ASCII letters folded.
std::u16string device_base(std::u16string_view name) {
  // Cutting at the first dot drops every extension: "Con .tar.gz" leaves "Con ", which the steps
  // below turn into "con".
  std::u16string base(name.substr(0, name.find(u'.')));
  while (!base.empty() && is_trailing_filler(base.back())) base.pop_back();
  for (char16_t& c : base)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return base;
}
}  // namespace

bool is_dos_device_name(std::u16string_view name) {
  std::u16string base = device_base(name);
  for (std::u16string_view device :
       {u"con", u"prn", u"aux", u"nul", u"clock$", u"conin$", u"conout$"})
    if (base == device) return true;
  // Exactly four units, so "com1" goes on to the digit test while "com" and "com10" are ordinary
  // names.
  if (base.size() != 4 || !(base.starts_with(u"com") || base.starts_with(u"lpt"))) return false;
  char16_t unit = base[3];
  return (unit >= u'0' && unit <= u'9') || unit == u'\u00B9' || unit == u'\u00B2' ||
         unit == u'\u00B3';
}

}  // namespace peltrak
