// The command line: usage requests, the option scan and ch2.
#include "driver/options.h"

#include <gtest/gtest.h>

#include "platform/memory_streams.h"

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

struct ScanCase {
  std::vector<std::string> args;
  int exec_flag;
  int ch2;
  std::vector<std::string> after;
  int unknown_messages;
  bool dry_run = false;
};

// The option scan of arguments 2 and 3, and whether a second file name was given.
const ScanCase kScanCases[] = {
    {{"p", "MAIL.LOG"}, 0, 0, {"p", "MAIL.LOG"}, 0},
    {{"p", "MAIL.LOG", "/h"}, 2, 0, {"p", "MAIL.LOG", " "}, 1},
    {{"p", "MAIL.LOG", "/i"}, 1, 0, {"p", "MAIL.LOG", " "}, 0},
    {{"p", "MAIL.LOG", "/Inst"}, 1, 0, {"p", "MAIL.LOG", " "}, 0},
    {{"p", "MAIL.LOG", "-i"}, 1, 0, {"p", "MAIL.LOG", " "}, 0},
    {{"p", "MAIL.LOG", "OUT.TXT"}, 0, 1, {"p", "MAIL.LOG", "OUT.TXT"}, 0},
    {{"p", "MAIL.LOG", "-"}, 0, 1, {"p", "MAIL.LOG", "-"}, 0},  // a lone "-" is a name
    {{"p", "MAIL.LOG", "/tmp/OUT"}, 0, 1, {"p", "MAIL.LOG", "/tmp/OUT"}, 0},
    {{"p", "MAIL.LOG", "LIST.TXT", "/i"}, 1, 1, {"p", "MAIL.LOG", "LIST.TXT", " "}, 0},
    {{"p", "MAIL.LOG", "OUT.TXT", "/x"}, 2, 1, {"p", "MAIL.LOG", "OUT.TXT", " "}, 1},
    {{"p", "MAIL.LOG", "/x", "/i"}, 1, 1, {"p", "MAIL.LOG", " ", " "}, 1},
    {{"p", "MAIL.LOG", "/i", "OUT.TXT"}, 1, 1, {"p", "MAIL.LOG", " ", "OUT.TXT"}, 0},
    {{"p", "MAIL.LOG", "/i", "/x"}, 2, 1, {"p", "MAIL.LOG", " ", " "}, 1},  // the last decides
    {{"p", "A", "B", "C", "/x"}, 0, 0, {"p", "A", "B", "C", "/x"}, 0},      // only 2 and 3
    {{"p", "A", "/i", "C", "D"}, 1, 0, {"p", "A", " ", "C", "D"}, 0},
    {{"p", "MAIL.LOG", "/"}, 2, 0, {"p", "MAIL.LOG", " "}, 1},
    // The dry-run option is taken out first: the rest reads as the command without it.
    {{"p", "MAIL.LOG", "-n"}, 0, 0, {"p", "MAIL.LOG"}, 0, true},
    {{"p", "MAIL.LOG", "OUT.TXT", "--dry-run"}, 0, 1, {"p", "MAIL.LOG", "OUT.TXT"}, 0, true},
    {{"p", "MAIL.LOG", "/i", "-n"}, 1, 0, {"p", "MAIL.LOG", " "}, 0, true},
    {{"p", "MAIL.LOG", "-n", "OUT.TXT", "/i"}, 1, 1, {"p", "MAIL.LOG", "OUT.TXT", " "}, 0, true},
    {{"p", "MAIL.LOG", "-n", "-n"}, 0, 0, {"p", "MAIL.LOG"}, 0, true},
    {{"p", "MAIL.LOG", "/n"}, 2, 0, {"p", "MAIL.LOG", " "}, 1},         // no "/" form
    {{"p", "A", "B", "C", "-n"}, 0, 0, {"p", "A", "B", "C", "-n"}, 0},  // only 2 and 3
};

TEST(Options, ScanTable) {
  for (const ScanCase& c : kScanCases) {
    std::string text;
    StringConsoleSink sink(&text);
    int exec_flag = 0;
    std::vector<std::string> args = c.args;
    int ch2;
    bool dry_run = take_dry_run_option(args);
    {
      Console console(sink);
      ch2 = scan_options(args, exec_flag, console);
    }
    EXPECT_EQ(dry_run, c.dry_run) << testing::PrintToString(c.args);
    std::string label = testing::PrintToString(c.args);
    EXPECT_EQ(exec_flag, c.exec_flag) << label;
    EXPECT_EQ(ch2, c.ch2) << label;
    EXPECT_EQ(args, c.after) << label;
    std::string expected;
    for (int i = 0; i < c.unknown_messages; ++i) expected += "\n You can not use this option!";
    EXPECT_EQ(text, expected) << label;
  }
}

}  // namespace
}  // namespace peltrak
