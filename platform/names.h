// Name helpers shared by every platform: MS-DOS compares names without regard
// to case, and only ASCII letters have a case there. The DOS path helpers read a
// path as Shift-JIS, so that a trail byte 0x5C is never taken for a separator;
// the Windows platform uses them, and every build compiles and tests them.
#ifndef PELTRAK_PLATFORM_NAMES_H_
#define PELTRAK_PLATFORM_NAMES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace peltrak {

/// `name` with the ASCII letters A to Z made lower case; every other byte unchanged.
std::string fold_case(std::string_view name);

/// True when the two names are equal without regard to ASCII case.
bool equal_folded(std::string_view a, std::string_view b);

/// True when `c` is a Shift-JIS lead byte (0x81 to 0x9F or 0xE0 to 0xFC).
bool is_shift_jis_lead(char c);

/// True when `c` may stand after a lead byte as the second byte of a Shift-JIS character
/// (0x40 to 0x7E or 0x80 to 0xFC); 0x5C, the code of '\\', is one of them.
bool is_shift_jis_trail(char c);

/// Where the last component of a DOS path begins: after its last '\\', '/' or ':'.
std::size_t dos_name_offset(std::string_view path);

/// `dir` and `name` joined by a backslash; none is added after '\\', '/' or ':'.
std::string dos_join_path(std::string_view dir, std::string_view name);

/// True when the file name (no directory) names an MS-DOS device: CON, PRN, AUX, NUL,
/// COM1 to COM9 or LPT1 to LPT9, with any extension and in any case.
bool is_dos_device_name(std::string_view name);

}  // namespace peltrak

#endif  // PELTRAK_PLATFORM_NAMES_H_
