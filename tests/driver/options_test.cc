// The command line: usage requests, the option scan, ch2 and the second file name.
#include "driver/options.h"

#include <gtest/gtest.h>

#include "tests/support/memory_streams.h"

namespace peltrak {
namespace {

TEST(Options, UsageIsAskedForByTheFirstArgumentOnly) {
  struct Case {
    std::vector<std::string> args;
    bool usage;
  };
  const Case cases[] = {
      {{"peltrak"}, true},  // no argument
      {{"peltrak", "/?"}, true},
      {{"peltrak", "/H"}, true},
      {{"peltrak", "/help"}, true},  // first two characters decide
      {{"peltrak", "-h"}, true},
      {{"peltrak", "--help"}, true},
      {{"peltrak", "/i"}, false},                 // /i in argument 1 is a file name
      {{"peltrak", "/home/me/MAIL.LOG"}, false},  // an absolute path, not /h
      {{"peltrak", "/h/x"}, false},
      {{"peltrak", "-"}, false},
      {{"peltrak", "MAIL.LOG", "/h"}, false},  // /h later is an unknown option
      {{"peltrak", "--version"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(asks_for_usage(c.args), c.usage) << c.args.back();
}

TEST(Options, TheVersionIsAskedForByTheFirstArgumentOnly) {
  EXPECT_TRUE(asks_for_version({"peltrak", "--version"}));
  EXPECT_TRUE(asks_for_version({"peltrak", "-V"}));
  EXPECT_FALSE(asks_for_version({"peltrak", "-v"}));
  EXPECT_FALSE(asks_for_version({"peltrak", "MAIL.LOG", "--version"}));
  EXPECT_FALSE(asks_for_version({"peltrak"}));
}

constexpr ExecFlag kNo = ExecFlag::kNoOption;
constexpr ExecFlag kI = ExecFlag::kDecoder;
constexpr ExecFlag kBad = ExecFlag::kUnknownOption;

struct ParseCase {
  std::vector<std::string> args;
  ExecFlag exec_flag;
  bool ch2;
  std::optional<std::string> second_name;  // where the remainder is tried first
  int unknown_messages;
  bool dry_run = false;
};

// The option scan of arguments 2 and 3 (the last option decides), whether a second file
// name was given, and which argument, if any, is tried for the remainder.
const ParseCase kParseCases[] = {
    {{"p", "MAIL.LOG"}, kNo, false, {}, 0},
    {{"p", "MAIL.LOG", "/h"}, kBad, false, {}, 1},
    {{"p", "MAIL.LOG", "/i"}, kI, false, {}, 0},
    {{"p", "MAIL.LOG", "/Inst"}, kI, false, {}, 0},
    {{"p", "MAIL.LOG", "-i"}, kI, false, {}, 0},
    {{"p", "MAIL.LOG", "OUT.TXT"}, kNo, true, "OUT.TXT", 0},
    {{"p", "MAIL.LOG", "-"}, kNo, true, "-", 0},  // a lone "-" is a name
    {{"p", "MAIL.LOG", "/tmp/OUT"}, kNo, true, "/tmp/OUT", 0},
    {{"p", "MAIL.LOG", "LIST.TXT", "/i"}, kI, true, "LIST.TXT", 0},
    {{"p", "MAIL.LOG", "OUT.TXT", "/x"}, kBad, true, "OUT.TXT", 1},
    // An option second: the target is not replaced, and the remainder stays in the work file.
    {{"p", "MAIL.LOG", "/x", "/i"}, kI, true, {}, 1},
    {{"p", "MAIL.LOG", "/i", "OUT.TXT"}, kI, true, {}, 0},
    {{"p", "MAIL.LOG", "/i", "/x"}, kBad, true, {}, 1},
    // Four or more arguments: only 2 and 3 are scanned, and no second file is used.
    {{"p", "A", "B", "C", "/x"}, kNo, false, {}, 0},
    {{"p", "A", "/i", "C", "D"}, kI, false, {}, 0},
    {{"p", "LOG", "OUT", "X", "Y"}, kNo, false, {}, 0},
    {{"p", "MAIL.LOG", "/"}, kBad, false, {}, 1},
    // The dry-run option is taken out first: the rest reads as the command without it.
    {{"p", "MAIL.LOG", "-n"}, kNo, false, {}, 0, true},
    {{"p", "MAIL.LOG", "OUT.TXT", "--dry-run"}, kNo, true, "OUT.TXT", 0, true},
    {{"p", "MAIL.LOG", "/i", "-n"}, kI, false, {}, 0, true},
    {{"p", "MAIL.LOG", "-n", "OUT.TXT", "/i"}, kI, true, "OUT.TXT", 0, true},
    {{"p", "MAIL.LOG", "-n", "-n"}, kNo, false, {}, 0, true},
    {{"p", "MAIL.LOG", "/n"}, kBad, false, {}, 1},    // no "/" form
    {{"p", "A", "B", "C", "-n"}, kNo, false, {}, 0},  // only 2 and 3
};

TEST(Options, ParseTable) {
  for (const ParseCase& c : kParseCases) {
    std::string text;
    StringConsoleSink sink(&text);
    Options options;
    {
      Console console(sink);
      options = parse_options(c.args, console);
    }
    std::string label = testing::PrintToString(c.args);
    EXPECT_EQ(options.target, c.args[1]) << label;
    EXPECT_EQ(options.dry_run, c.dry_run) << label;
    EXPECT_EQ(options.exec_flag, c.exec_flag) << label;
    EXPECT_EQ(options.ch2, c.ch2) << label;
    EXPECT_EQ(options.second_name, c.second_name) << label;
    std::string expected;
    for (int i = 0; i < c.unknown_messages; ++i) expected += "\n You can not use this option!";
    EXPECT_EQ(text, expected) << label;
  }
}

}  // namespace
}  // namespace peltrak
