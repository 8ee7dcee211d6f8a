// Naming and opening of ish files; see open_ish_file.h.
//
// The name is the header line's text from the name column up to the first '.' in
// the eight columns after it, followed by "ish"; where there is none and the line is
// an encoder's title, the name it holds with its last extension replaced by "ish", as
// the encoder names its own file. It is Shift-JIS, the log's
// encoding; where the files are named in UTF-8 it is converted first, once per
// posting, and shown on the console in that form, padded by the columns the
// Shift-JIS name takes (a double-byte character takes two in either form). It comes
// from the log, so every byte that could lead out of the current directory or end
// the name early ('/', '\', ':', NUL) becomes '_', and so does every other control
// byte (0x01 to 0x1F, 0x7F), which would reach the terminal, and a leading '-',
// which the decoder's command line would otherwise take for an option. In
// Shift-JIS the second byte of a character may be 0x5C, the code of '\': such a
// byte belongs to its character and stays; only a 0x5C that stands alone is one.
// Where the system forbids more characters in a name (Windows: < > " | ? *), those
// become '_' as well, and where it reads names in a code page of two-byte
// characters, a lead byte before the '.' (or at the end) would take the '.' into
// its character and the name would lose its extension: it becomes '_' too.
#include "extractor/open_ish_file.h"

#include <cstdio>
#include <optional>

#include "extractor/encoder_lines.h"
#include "names/names.h"

namespace peltrak {

namespace {

// True when the byte may not stand in a name taken from the log.
bool is_unsafe_name_byte(char c) {
  return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// How the bytes of a name are read: in Shift-JIS a byte after a lead byte is part of its
// character; in UTF-8 no byte of a character is an ASCII code.
enum class NameEncoding { kShiftJis, kUtf8 };

// What the system that stores the names forbids besides the unsafe bytes.
struct SystemNameRules {
  std::string_view forbidden;       // characters no name may hold
  const LeadBytes* lead = nullptr;  // lead bytes of the code page names are read in
};

// True when the byte at `at` is a lead byte of the system's code page that would take the
// '.' after it, or nothing, as its second byte.
bool is_lead_byte_left_alone(const std::string& name, std::size_t at,
                             const SystemNameRules& rules) {
  return rules.lead && rules.lead->is_lead(name[at]) &&
         (at + 1 == name.size() || name[at + 1] == '.');
}

// True when the byte at `at`, which stands alone, may not stay in the name.
bool must_replace(const std::string& name, std::size_t at, const SystemNameRules& rules) {
  return is_unsafe_name_byte(name[at]) ||
         rules.forbidden.find(name[at]) != std::string_view::npos ||
         is_lead_byte_left_alone(name, at, rules);
}

// Replaces the unsafe bytes of `name` that stand alone, and a leading '-', by '_'.
void replace_unsafe_bytes(std::string& name, NameEncoding encoding, const SystemNameRules& rules) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (encoding == NameEncoding::kShiftJis && at + 1 < name.size() &&
        is_shift_jis_lead(name[at]) && is_shift_jis_trail(name[at + 1])) {
      ++at;  // a double-byte character, whatever its second byte
    } else if (must_replace(name, at, rules)) {
      name[at] = '_';
    }
  }
  if (!name.empty() && name[0] == '-') name[0] = '_';
}

// The name in the columns `name` of `line` as it stands in the log, followed by "ish";
// empty when it names no file.
std::string name_in_log(const LineView& line, const NameColumns& name) {
  if (line.has(name.start, '.')) return {};
  for (std::size_t d = name.dot.first; d <= name.dot.last && d < line.size; ++d) {
    if (line.data[d] == '.') return std::string(line.data + name.start, d + 1 - name.start) + "ish";
  }
  return {};
}

// The encoder's own name for the file of the title `header`: its name up to its last '.',
// followed by "ish"; empty when `header` is no title written whole as the encoder writes
// it (a "<<< NAME for ish file" header keeps the 8.3 rule alone), or its name starts
// with '.'.
std::string encoder_ish_name(const LineView& header) {
  std::optional<EncoderTitle> title = read_encoder_title(header);
  if (!title || title->name.front() == '.') return {};
  std::string_view name = title->name;
  return std::string(name.substr(0, name.rfind('.') + 1)) + "ish";
}

// The name the log gives the file of `header`, the volume of a multi-volume posting that
// names one ("MID.ZIP"): the name a title of the encoder's form holds, else the name columns
// from their start through the extension after the name's '.', up to a blank.
std::string name_given_by_log(const Header& header) {
  if (header.posting.encoder)
    if (std::optional<std::string_view> title_name = encoder_title_name(header.line))
      return std::string(*title_name);
  const LineView& line = header.line;
  std::size_t end = header.name.dot.first;
  while (end < line.size && line.data[end] != '.') ++end;
  while (end < line.size && line.data[end] != ' ' && line.data[end] != '\t' &&
         line.data[end] != '\r' && line.data[end] != '\n')
    ++end;
  return std::string(line.data + header.name.start, end - header.name.start);
}

// Finds a free volume name for `name` (ending in ".ish"): the current `volume_suffix` first,
// then .i01 on, through .i99, .j00 ... .z99, which the suffix follows; false when all are
// taken.
bool choose_volume_name(std::string& name, PassState& pass, IshFileStore& store) {
  std::size_t suffix = name.size() - 4;
  name.replace(suffix, 4, pass.volume_suffix.text());
  for (int number = 1; store.exists(name); ++number) {
    if (number > VolumeSuffix::kLast) return false;
    pass.volume_suffix = VolumeSuffix(number);
    name.replace(suffix, 4, pass.volume_suffix.text());
  }
  return true;
}

// Warns, once per posting, that a volume of the posting `base` stays in the remainder: every
// volume name up to .z99 is taken. The volume is the number its Part line gives, else its
// place among the posting's volumes in this log.
void warn_no_volume_name(const std::string& base, PassState& pass, Console& console) {
  if (!pass.volumes.first_warning()) return;
  std::optional<PartLine> part = read_part_line(pass.line_buf);
  long long volume = part ? part->number : pass.volumes.volumes_begun();
  console.warn("%s: no free volume name after %s.z99; volume %lld stays in the remainder",
               base.c_str(), base.c_str(), volume);
}

// Prints the name announcement, " I found ish_file!!" the first time in the pass.
void announce(const IshName& name, PassState& pass, Console& console) {
  std::string ish_name = name.file;  // as shown, padded with blanks to 14 columns
  if (name.columns < 14) ish_name.append(14 - name.columns, ' ');
  ++pass.ish_count;
  if (pass.ish_count == 1) console.write(" I found ish_file!!\n");
  console.write(" Filename is [");
  console.write(ish_name);
  console.write("] .");
}

// Why `header` names no file: the '.' that ends the name is not where it must stand.
const char* why_no_name(const LineView& header, const NameColumns& name) {
  std::size_t last = name.dot.last;
  if (header.has(name.start, '.')) return "the name starts with '.'";
  std::size_t text = header.size - (header.size > 0 && header.data[header.size - 1] == '\n');
  if (text <= last) return "the header line is too short to hold a name with its '.'";
  for (std::size_t c = last + 1; c < text && header.data[c] != ' ' && header.data[c] != '\t'; ++c)
    if (header.data[c] == '.') return "the name is longer than eight characters";
  return "the name has no '.' within its first nine characters";
}

// Warns that the header at the line under decision names no file, and where its lines go:
// the remainder, or the ish file still open from an earlier header.
void warn_no_name(const Header& header, const PassState& pass, const IshOutput& ish,
                  Console& console) {
  long long line = static_cast<long long>(pass.lines.previous());
  const char* why = why_no_name(header.line, header.name);
  if (ish.is_open()) {
    console.warn(
        "line %lld: the header names no file (%s); its lines go on into %s, open since "
        "line %lld",
        line, why, ish.name().c_str(), static_cast<long long>(pass.ish_header_line));
  } else {
    console.warn("line %lld: the header names no file (%s); the posting stays in the remainder",
                 line, why);
  }
}

// How the file `name` is opened: a volume is appended to; a single-volume file is emptied,
// by writing over it when this pass created it, since then only this pass's bytes go.
OpenMode mode_for(const std::string& name, bool volume, const PassState& pass,
                  IshFileStore& store) {
  if (volume) return OpenMode::kAppend;
  return pass.ish_history.created_here(name, store) ? OpenMode::kRewrite : OpenMode::kTruncate;
}

// Notes the volume file `name` for the decoder's command when "*.i*" does not match it (it
// ends in ".j00" to ".z99"), as "BASE.j??". The pattern reaches the command interpreter: every
// byte of the base that an interpreter could read as more than a character of a name is a
// '?', which matches it as well.
void note_late_volume(const std::string& name, PassState& pass) {
  std::size_t letter = name.size() - 3;
  if (name[letter] == 'i') return;
  std::string pattern = name.substr(0, letter + 1) + "??";
  for (std::size_t at = 0; at + 4 < pattern.size(); ++at) {
    unsigned char c = static_cast<unsigned char>(pattern[at]);
    bool plain = c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                 (c >= 'a' && c <= 'z') || c == '.' || c == '_' || c == '-';
    if (!plain) pattern[at] = '?';
  }
  for (const std::string& noted : pass.late_volumes)
    if (noted == pattern) return;
  pass.late_volumes.push_back(std::move(pattern));
}

// The first of the ".is2" to ".is9" forms of the single-volume name `name` that is free: no
// file of that name is there or being made, and this pass neither wrote nor reserved it;
// empty when none is.
std::string free_other_name(const std::string& name, const PassState& pass, IshFileStore& store) {
  std::string other = name;
  for (char number = '2'; number <= '9'; ++number) {
    other.back() = number;
    if (!equal_folded(other, name) && !pass.ish_history.holds(other, store) && !store.exists(other))
      return other;
  }
  return {};
}

// Opens the free name `name`, which `exists` says is there or not, for the header under
// decision; a single-volume file that existed is emptied, and the pass is told so. A file from
// before the run that gets its new text at the commit is guarded: an incomplete posting leaves
// it as it is.
void open_named(const std::string& name, bool volume, bool exists, PassState& pass,
                IshOutput& ish) {
  if (!ish.open(name, mode_for(name, volume, pass, ish.store()), exists)) return;
  pass.ish_header_line = pass.lines.previous();
  if (volume) return note_late_volume(name, pass);
  pass.ish_history.opened(ish.name(), ish.opened_existing(), pass.ish_header_line, ish.store());
  if (ish.opened_existing() && ish.store().replaced_at_commit(ish.name()))
    ish.guard_existing(pass.ish_header_line, free_other_name(name, pass, ish.store()));
}

// `name`, a name from the log, as a file's name: in UTF-8 when `store` names its files so,
// its unsafe bytes replaced.
std::string as_file_name(std::string name, IshFileStore& store) {
  NameEncoding encoding = NameEncoding::kShiftJis;
  if (std::optional<std::string> utf8 = store.utf8_name_from_log(name)) {
    name = std::move(*utf8);
    encoding = NameEncoding::kUtf8;
  }
  replace_unsafe_bytes(name, encoding,
                       {store.forbidden_name_characters(), store.name_lead_bytes()});
  return name;
}
// Opens, for the header under decision, the next free name of the ".is2" to ".is9" rule in
// place of the read-only file `name`, which is never replaced; when none is free, the posting
// stays in the remainder.
void open_beside_read_only(const std::string& name, PassState& pass, IshOutput& ish,
                           Console& console) {
  std::string file = ish.store().name_on_disk(name);
  long long line = static_cast<long long>(pass.lines.previous());
  std::string other = free_other_name(name, pass, ish.store());
  if (other.empty()) {
    std::string base = file.substr(0, file.size() - 3);
    console.warn(
        "%s is read-only and kept; %sis2 to %sis9 are all taken, so the posting at line %lld "
        "stays in the remainder",
        file.c_str(), base.c_str(), base.c_str(), line);
    return;
  }
  console.warn("%s is read-only and kept; the posting at line %lld goes to %s", file.c_str(), line,
               other.c_str());
  open_named(other, false, false, pass, ish);
}

}  // namespace

IshName form_ish_name(const Header& header, IshFileStore& store) {
  IshName name;
  name.file = name_in_log(header.line, header.name);
  if (name.file.empty() && header.posting.encoder) {
    name.file = encoder_ish_name(header.line);
    name.long_form = !name.file.empty();
  }
  if (name.file.empty()) return name;
  name.columns = name.file.size();
  name.file = as_file_name(std::move(name.file), store);
  return name;
}

void open_ish_file(const Header& header, PassState& pass, IshOutput& ish, Console& console) {
  IshName formed = form_ish_name(header, ish.store());
  if (formed.file.empty()) {
    pass.volumes.end_posting();
    warn_no_name(header, pass, ish, console);
    return;
  }
  // The block still open was cut off by this header. It is closed before the name is chosen:
  // the name its kept file's text takes, if any, is taken by then.
  ish.close(PostingEnd::kIncomplete);
  pass.posting.long_name = formed.long_form;
  std::string& name = formed.file;
  bool volume = header.volume;
  if (!volume) name = pass.ish_history.unwritten_name(name, ish.store());
  announce(formed, pass, console);
  if (volume) {
    pass.volumes.begin_volume(name.substr(0, name.size() - 4),
                              as_file_name(name_given_by_log(header), ish.store()),
                              pass.lines.previous());
  } else {
    pass.volumes.end_posting();
  }
  bool free_name = !volume || choose_volume_name(name, pass, ish.store());
  // The one question whether the name exists: a free volume name was just found missing.
  bool exists = free_name && !volume && ish.store().exists(name);
  if (!free_name) {
    warn_no_volume_name(name.substr(0, name.size() - 4), pass, console);
  } else if (ish.store().is_protected(name, exists)) {
    ish.warn_block_kept(name, "is the target or the remainder file");
    if (ish.store().is_target(name)) ish.note_block_in_target();
  } else if (!volume && pass.ish_history.is_reserved(name, ish.store())) {
    // Only when all nine names were written: the last is a kept file's text's.
    ish.warn_block_kept(name, "is to take the text of an incomplete posting");
  } else if (exists && ish.store().is_read_only(name)) {
    open_beside_read_only(name, pass, ish, console);
  } else {
    open_named(name, volume, exists, pass, ish);
  }
}

}  // namespace peltrak
