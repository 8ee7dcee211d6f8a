// Name helpers shared by every platform: MS-DOS compares names without regard
// to case, and only ASCII letters have a case there.
#ifndef PELTRAK_PLATFORM_NAMES_H_
#define PELTRAK_PLATFORM_NAMES_H_

#include <string>
#include <string_view>

namespace peltrak {

/// `name` with the ASCII letters A to Z made lower case; every other byte unchanged.
std::string fold_case(std::string_view name);

/// True when the two names are equal without regard to ASCII case.
bool equal_folded(std::string_view a, std::string_view b);

}  // namespace peltrak

#endif  // PELTRAK_PLATFORM_NAMES_H_
