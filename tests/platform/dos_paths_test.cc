// DOS path helpers: the name part and joining, with Shift-JIS names whose trail
// byte is 0x5C; and the choice of the Windows console's encoding.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/names.h"

namespace peltrak {
namespace {

// "\x95\x5C" is one Shift-JIS character; its trail byte is the code of the backslash.
TEST(DosNameOffset, FindsTheNameAfterTheLastSeparator) {
  struct {
    std::string path;
    std::size_t offset;
  } const cases[] = {
      {"MAIL.LOG", 0},
      {"C:\\LOG\\MAIL.LOG", 7},
      {"C:MAIL.LOG", 2},
      {"logs/MAIL.LOG", 5},
      {"C:\\", 3},
      {"\x95\x5C.LOG", 0},            // the trail byte is no separator
      {"C:\\\x95\x5C\\\x95\x5C", 6},  // nor here, after a real one
      {"\xA0\\X", 2},                 // 0xA0 is a single-byte character
  };
  for (const auto& c : cases) EXPECT_EQ(dos_name_offset(c.path), c.offset) << c.path;
}

TEST(DosJoinPath, AddsABackslashOnlyWhenNoneEndsTheDirectory) {
  EXPECT_EQ(dos_join_path("C:\\DOS", "ISH.COM"), "C:\\DOS\\ISH.COM");
  EXPECT_EQ(dos_join_path("C:\\", "ISH.COM"), "C:\\ISH.COM");
  EXPECT_EQ(dos_join_path("A:", "ISH.COM"), "A:ISH.COM");
  EXPECT_EQ(dos_join_path("bin/", "ISH.COM"), "bin/ISH.COM");
  EXPECT_EQ(dos_join_path("", "ISH.COM"), "ISH.COM");
  EXPECT_EQ(dos_join_path("C:\\\x95\x5C", "ISH.COM"), "C:\\\x95\x5C\\ISH.COM");
}

// A console gets what its code page shows; a file or a pipe always gets Shift-JIS.
TEST(WindowsConsoleEncoding, FollowsTheCodePageOfARealConsole) {
  EXPECT_EQ(windows_console_encoding(true, 932), ConsoleEncoding::kShiftJis);
  EXPECT_EQ(windows_console_encoding(true, 65001), ConsoleEncoding::kUtf8);
  EXPECT_EQ(windows_console_encoding(true, 437), ConsoleEncoding::kWide);
  EXPECT_EQ(windows_console_encoding(false, 65001), ConsoleEncoding::kShiftJis);
  EXPECT_EQ(windows_console_encoding(false, 437), ConsoleEncoding::kShiftJis);
}

}  // namespace
}  // namespace peltrak

namespace peltrak {
namespace {

TEST(DosDeviceName, KnowsTheDevicesInAnyCaseAndWithAnyExtension) {
  const struct {
    const char* name;
    bool device;
  } cases[] = {
      {"CON.ish", true},   {"nul.i01", true},    {"Aux", true},       {"PRN.ish", true},
      {"COM1.ish", true},  {"lpt9.ish", true},   {"CON .ish", true},  // blanks end the base
      {"COM0.ish", false}, {"COM10.ish", false}, {"CONS.ish", false}, {"ACON.ish", false},
      {"_CON.ish", false}, {"NULL.ish", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_dos_device_name(c.name), c.device) << c.name;
}

}  // namespace
}  // namespace peltrak
