// Naming and opening of ish files; see open_ish_file.h.
//
// The name is the header line's text from the name column up to the first '.' in
// the eight columns after it, followed by "ish". It comes from the log, so every
// byte that could lead out of the current directory or end the name early ('/',
// '\', ':', NUL) becomes '_', and so does a leading '-', which the decoder's
// command line would otherwise take for an option.
#include "extractor/open_ish_file.h"

#include <cstdio>

namespace peltrak {

namespace {

// True when the byte may not stand in a name taken from the log.
bool is_unsafe_name_byte(char c) {
  return c == '/' || c == '\\' || c == ':' || c == '\0';
}

// Finds a free volume name for `name` (ending in ".ish"), advancing `vol_ext`; false when
// .i01 to .i99 are all taken.
bool choose_volume_name(std::string& name, PassState& pass, IshFileStore& store) {
  std::size_t suffix = name.size() - 4;
  name.replace(suffix, 4, pass.vol_ext.data(), 4);
  for (int vol_no = 1; store.exists(name); ++vol_no) {
    if (vol_no > 99) return false;
    pass.vol_ext[2] = static_cast<char>('0' + vol_no / 10);
    pass.vol_ext[3] = static_cast<char>('0' + vol_no % 10);
    name.replace(suffix, 4, pass.vol_ext.data(), 4);
  }
  return true;
}

// Prints the name announcement, " I found ish_file!!" the first time in the pass.
void announce(const std::string& name, PassState& pass, Console& console) {
  pass.ish_name.fill(' ');
  pass.ish_name[14] = '\0';
  name.copy(pass.ish_name.data(), 14);
  ++pass.ish_count;
  if (pass.ish_count == 1) console.write(" I found ish_file!!\n");
  console.write(" Filename is [");
  console.write(std::string_view(pass.ish_name.data(), 14));
  console.write("] .");
}

// Why `header` names no file: the '.' that ends the name is not where it must stand.
const char* why_no_name(const LineView& header, const PassState& pass) {
  std::size_t last = static_cast<std::size_t>(pass.dot_last);
  if (header.has(static_cast<std::size_t>(pass.name_start), '.')) return "the name starts with '.'";
  std::size_t text = header.size - (header.size > 0 && header.data[header.size - 1] == '\n');
  if (text <= last) return "the header line is too short to hold a name with its '.'";
  for (std::size_t c = last + 1; c < text && header.data[c] != ' ' && header.data[c] != '\t'; ++c)
    if (header.data[c] == '.') return "the name is longer than eight characters";
  return "the name has no '.' within its first nine characters";
}

// Warns that the header at the line under decision names no file, and where its lines go:
// the remainder, or the ish file still open from an earlier header.
void warn_no_name(const LineView& header, const PassState& pass, const IshOutput& ish,
                  Console& console) {
  long long line = static_cast<long long>(pass.lines.previous());
  const char* why = why_no_name(header, pass);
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

// Opens the free name `name` for the header under decision; a single-volume file that
// existed is emptied, and the pass is told so.
void open_named(const std::string& name, bool volume, PassState& pass, IshOutput& ish) {
  // The store has just been asked about this name, so asking again costs no system call.
  bool existed = !volume && ish.store().exists(name);
  if (!ish.open(name, volume)) return;
  pass.ish_header_line = pass.lines.previous();
  if (!volume) pass.ish_history.opened(name, existed, pass.ish_header_line);
}

}  // namespace

std::string form_ish_name(const LineView& header, const PassState& pass) {
  std::size_t start = static_cast<std::size_t>(pass.name_start);
  if (header.has(start, '.')) return {};
  for (std::size_t d = static_cast<std::size_t>(pass.dot_first);
       d <= static_cast<std::size_t>(pass.dot_last) && d < header.size; ++d) {
    if (header.data[d] != '.') continue;
    std::string name(header.data + start, d + 1 - start);
    for (char& c : name)
      if (is_unsafe_name_byte(c)) c = '_';
    if (name[0] == '-') name[0] = '_';
    return name + "ish";
  }
  return {};
}

void open_ish_file(const LineView& header, PassState& pass, IshOutput& ish, Console& console) {
  std::string name = form_ish_name(header, pass);
  if (name.empty()) {
    pass.volumes.end_posting();
    warn_no_name(header, pass, ish, console);
    return;
  }
  announce(name, pass, console);
  bool volume = pass.multi_volume == 1;
  if (volume) {
    pass.volumes.begin_volume(name.substr(0, name.size() - 4), pass.lines.previous());
  } else {
    pass.volumes.end_posting();
  }
  bool free_name = !volume || choose_volume_name(name, pass, ish.store());
  ish.close();
  if (!free_name) {
    std::string base = name.substr(0, name.size() - 4);
    ish.warn_block_kept(base + ".i01", "to " + base + ".i99 are all taken");
  } else if (ish.store().is_protected(name)) {
    ish.warn_block_kept(name, "is the target or the remainder file");
  } else {
    open_named(name, volume, pass, ish);
  }
}

}  // namespace peltrak
