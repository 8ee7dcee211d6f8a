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
  if (name.empty()) return;
  announce(name, pass, console);
  bool volume = pass.multi_volume == 1;
  bool free_name = !volume || choose_volume_name(name, pass, ish.store());
  ish.close();
  if (!free_name) {
    std::string base = name.substr(0, name.size() - 4);
    ish.warn_block_kept(base + ".i01", "to " + base + ".i99 are all taken");
  } else if (ish.store().is_protected(name)) {
    ish.warn_block_kept(name, "is the target or the remainder file");
  } else {
    ish.open(name, volume);
  }
}

}  // namespace peltrak
