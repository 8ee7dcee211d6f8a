// The command line: usage requests, the option scan, keep_target and the second file name.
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
  bool keep_target;
  std::optional<std::string> second_name;  // where the remainder is tried first
  int unknown_messages;                    // each one listed too, on which the run is refused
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
    {{"p", "MAIL.LOG", "/"}, kBad, false, {}, 1},
    // The dry-run option is taken out first, wherever it stands: the rest reads as the
    // command without it.
    {{"p", "MAIL.LOG", "-n"}, kNo, false, {}, 0, true},
    {{"p", "MAIL.LOG", "OUT.TXT", "--dry-run"}, kNo, true, "OUT.TXT", 0, true},
    {{"p", "MAIL.LOG", "/i", "-n"}, kI, false, {}, 0, true},
    {{"p", "MAIL.LOG", "-n", "OUT.TXT", "/i"}, kI, true, "OUT.TXT", 0, true},
    {{"p", "MAIL.LOG", "-n", "-n"}, kNo, false, {}, 0, true},
    {{"p", "MAIL.LOG", "OUT.TXT", "/i", "-n"}, kI, true, "OUT.TXT", 0, true},  // a fourth
    {{"p", "-n", "MAIL.LOG"}, kNo, false, {}, 0, true},                        // the first
    {{"p", "MAIL.LOG", "/n"}, kBad, false, {}, 1},                             // no "/" form
};

TEST(Options, ParseTable) {
  for (const ParseCase& c : kParseCases) {
    std::string text;
    StringConsoleSink sink(&text);
    Options options;
    std::vector<std::string> args = c.args;
    bool dry_run = take_dry_run_options(args);
    ASSERT_FALSE(has_too_many_arguments(args));
    {
      Console console(sink);
      options = parse_options(args, dry_run, console);
    }
    std::string label = testing::PrintToString(c.args);
    EXPECT_EQ(options.target, "MAIL.LOG") << label;
    EXPECT_EQ(options.dry_run, c.dry_run) << label;
    EXPECT_EQ(options.exec_flag, c.exec_flag) << label;
    EXPECT_EQ(options.keep_target, c.keep_target) << label;
    EXPECT_EQ(options.second_name, c.second_name) << label;
    std::string expected;
    for (int i = 0; i < c.unknown_messages; ++i) expected += "\n You can not use this option!";
    EXPECT_EQ(text, expected) << label;
    EXPECT_EQ(options.unknown_options.size(), static_cast<std::size_t>(c.unknown_messages))
        << label;
  }
}

// What is left of a command line once its dry-run options are out, and whether a run can
// take that many arguments.
TEST(Options, DryRunOptionsComeOutBeforeTheArgumentsAreCounted) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> left;
    bool too_many;
  };
  const Case cases[] = {
      {{"p", "-n"}, {"p"}, false},  // nothing left: the usage screen
      {{"p", "--dry-run", "-n"}, {"p"}, false},
      {{"p", "A", "B", "/i", "-n"}, {"p", "A", "B", "/i"}, false},
      {{"p", "A", "B", "C", "D"}, {"p", "A", "B", "C", "D"}, true},
      {{"p", "A", "-n", "B", "C", "/x"}, {"p", "A", "B", "C", "/x"}, true},
      {{"p", "-", "/n"}, {"p", "-", "/n"}, false},  // a lone "-" and /n are no dry run
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    take_dry_run_options(args);
    EXPECT_EQ(args, c.left) << testing::PrintToString(c.args);
    EXPECT_EQ(has_too_many_arguments(args), c.too_many) << testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace peltrak
