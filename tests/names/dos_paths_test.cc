// DOS path helpers: the name part and joining, with Shift-JIS names whose trail
// byte is 0x5C; lists such as PATH split into entries; device names and the name Windows
// resolves a path to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names/names.h"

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

// The same bytes split differently by code page: 0xE9 is "é" in 1252 and a lead byte in
// Shift-JIS; 0xE0 is "а" in 1251; GBK, UHC and Big5 lead with 0x81 to 0xFE, 0xA0 included.
TEST(DosNameOffset, TakesItsLeadBytesFromTheCodePage) {
  const struct {
    unsigned code_page;
    std::string path;
    std::size_t offset;
  } cases[] = {
      {1252, "Mail.Caf\xE9\\SAMPLE.LOG", 10},
      {932, "Mail.Caf\xE9\\SAMPLE.LOG", 0},
      {1251, "\xCC\xEE\xFF \xEF\xEE\xF7\xF2\xE0\\MAIL", 10},
      {932, "\xCC\xEE\xFF \xEF\xEE\xF7\xF2\xE0\\MAIL", 0},
      {936, "\xA0\\MAIL", 0},
      {949, "\xB0\\\\MAIL", 3},
      {950, "\xA5\\X\\MAIL", 4},
      {932, "\xA0\\MAIL", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos_name_offset(c.path, LeadBytes::of_code_page(c.code_page)), c.offset)
        << c.code_page << " " << c.path;
}

TEST(DosJoinPath, AddsABackslashOnlyWhenNoneEndsTheDirectory) {
  EXPECT_EQ(dos_join_path("C:\\DOS", "ISH.COM"), "C:\\DOS\\ISH.COM");
  EXPECT_EQ(dos_join_path("C:\\", "ISH.COM"), "C:\\ISH.COM");
  EXPECT_EQ(dos_join_path("A:", "ISH.COM"), "A:ISH.COM");
  // POSIX paths: '/' alone separates, and a backslash is a byte of a name.
  EXPECT_EQ(posix_join_path("/usr/bin", "ish"), "/usr/bin/ish");
  EXPECT_EQ(posix_join_path("/", "ish"), "/ish");
  EXPECT_EQ(posix_join_path("", "ish"), "ish");
  EXPECT_EQ(posix_name_offset("/home/me/MAIL.LOG"), 9u);
  EXPECT_EQ(posix_name_offset("a\\b"), 0u);
  EXPECT_EQ(dos_join_path("bin/", "ISH.COM"), "bin/ISH.COM");
  EXPECT_EQ(dos_join_path("", "ISH.COM"), "ISH.COM");
  EXPECT_EQ(dos_join_path("C:\\\x95\x5C", "ISH.COM"), "C:\\\x95\x5C\\ISH.COM");
}

TEST(ListEntries, SplitsAtTheSeparatorAndSkipsEmptyEntries) {
  using List = std::vector<std::string>;
  EXPECT_EQ(list_entries("C:\\DOS;;C:\\BIN;", ';'), (List{"C:\\DOS", "C:\\BIN"}));
  EXPECT_EQ(list_entries(".COM;.EXE", ';'), (List{".COM", ".EXE"}));
  EXPECT_EQ(list_entries("::/usr/bin:/bin:", ':'), (List{"/usr/bin", "/bin"}));
  EXPECT_EQ(list_entries("/usr/bin;/bin", ':'), (List{"/usr/bin;/bin"}));  // its own separator
  EXPECT_EQ(list_entries("", ';'), List{});
  EXPECT_EQ(list_entries(";", ';'), List{});
}

// cmd.exe reads PATH with its quotes: `C:\Program Files\...` entries come quoted.
TEST(CmdPathEntries, ReadsQuotedEntriesAsCmdDoes) {
  using List = std::vector<std::string>;
  EXPECT_EQ(cmd_path_entries("C:\\DOS;;C:\\BIN;"), (List{"C:\\DOS", "C:\\BIN"}));
  EXPECT_EQ(cmd_path_entries("\"C:\\Tools\\ish bin\";C:\\DOS"),
            (List{"C:\\Tools\\ish bin", "C:\\DOS"}));
  EXPECT_EQ(cmd_path_entries("\"C:\\a;b\";C:\\DOS"), (List{"C:\\a;b", "C:\\DOS"}));
  EXPECT_EQ(cmd_path_entries("\"C:\\Tools\\\""), List{"C:\\Tools\\"});  // a trailing backslash
  EXPECT_EQ(cmd_path_entries("C:\\My\"Tools\"\\bin"), List{"C:\\MyTools\\bin"});
  EXPECT_EQ(cmd_path_entries("\"\";;\"\""), List{});
  EXPECT_EQ(cmd_path_entries("\"C:\\open;end"), List{"C:\\open;end"});  // a quote left open
}

}  // namespace
}  // namespace peltrak

namespace peltrak {
namespace {

// Windows resolves the name before it looks for a device: trailing dots and blanks go,
// blanks before the extension too, and any extension and any case still name the device.
TEST(DosDeviceName, KnowsTheDevicesAsWindowsResolvesTheName) {
  const struct {
    std::u16string_view name;
    bool device;
  } cases[] = {
      {u"CON.ish", true},     {u"nul.i01", true},     {u"Aux", true},       {u"PRN.ish", true},
      {u"COM1.ish", true},    {u"lpt9.ish", true},    {u"CON .ish", true},  {u"NUL. .ish", true},
      {u"con.", true},        {u"AUX . ", true},      {u"COM0.ish", true},  {u"lpt0.ish", true},
      {u"CONIN$.ish", true},  {u"conout$.ish", true}, {u"CONOUT$", true},   {u"Clock$.ish", true},
      {u"COM¹.ish", true},    {u"com².ish", true},    {u"LPT³.ish", true},  {u"COM10.ish", false},
      {u"CONS.ish", false},   {u"ACON.ish", false},   {u"_CON.ish", false}, {u"NULL.ish", false},
      {u"CONOUT.ish", false}, {u"CLOCK.ish", false},  {u"COM⁴.ish", false}, {u"LPT½.ish", false},
      {u" CON.ish", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_dos_device_name(c.name), c.device)
        << std::string(c.name.begin(), c.name.end());  // the ASCII part is enough to tell
}

// The name Windows opens for a typed path: "MAIL " and "MAIL." are the file MAIL.
TEST(DosResolvedPath, DropsTheDotsAndBlanksThatEndTheLastComponent) {
  const struct {
    std::string path;
    std::string resolved;
  } cases[] = {
      {"MAIL ", "MAIL"},
      {"MAIL. . ", "MAIL"},
      {"MAIL.LOG.", "MAIL.LOG"},
      {"C:\\LOG.\\MAIL ", "C:\\LOG.\\MAIL"},  // only the last component
      {"MAIL.LOG", "MAIL.LOG"},
      {" MAIL", " MAIL"},  // leading blanks stay
      {".", "."},
      {"..", ".."},
      {"LOG\\..", "LOG\\.."},
      {"LOG\\ ", "LOG\\ "},  // nothing would be left of the name
      {"\x95\x5C ", "\x95\x5C"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos_resolved_path(c.path), c.resolved) << c.path;
}

}  // namespace
}  // namespace peltrak
