// The command line: usage requests, the option scan, keep_target and the second file name,
// and the option table against what the usage screen and the refusal name.
#include "driver/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/usage.h"
#include "tests/support/memory_streams.h"

namespace peltrak {
namespace {

// What argument 1 asks for.
Asked asked(const std::vector<std::string>& args) {
  return read_command_line(args).asked;
}

// True when the arguments ask for the usage screen, alone or with the added options.
bool asks_for_usage(const std::vector<std::string>& args) {
  return asked(args) == Asked::kUsage || asked(args) == Asked::kHelp;
}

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
  // Of these, --help and -h exactly add the options Peltrak adds; the rest show the screen alone.
  EXPECT_EQ(asked({"peltrak", "--help"}), Asked::kHelp);
  EXPECT_EQ(asked({"peltrak", "-h"}), Asked::kHelp);
  EXPECT_EQ(asked({"peltrak", "-H"}), Asked::kUsage);
  EXPECT_EQ(asked({"peltrak", "-help"}), Asked::kUsage);
}

TEST(Options, TheVersionIsAskedForByTheFirstArgumentOnly) {
  EXPECT_EQ(asked({"peltrak", "--version"}), Asked::kVersion);
  EXPECT_EQ(asked({"peltrak", "-V"}), Asked::kVersion);
  EXPECT_EQ(asked({"peltrak", "-v"}), Asked::kRun);
  EXPECT_EQ(asked({"peltrak", "MAIL.LOG", "--version"}), Asked::kUnknownOptions);
  EXPECT_EQ(asked({"peltrak"}), Asked::kUsage);
}

// Whether the decoder is asked for (an option the program does not know asks for nothing).
constexpr bool kNo = false;
constexpr bool kI = true;
constexpr bool kBad = false;

struct ParseCase {
  std::vector<std::string> args;
  bool run_decoder;
  bool keep_target;
  std::optional<std::string> second_name;  // where the remainder is tried first
  int unknown_options;                     // listed, and the run is then refused
  bool dry_run = false;
};

// The option scan of arguments 2 and 3 (each option sets its own part), whether a second
// file name was given, and which argument, if any, is tried for the remainder.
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
    {{"p", "MAIL.LOG", "/i", "/x"}, kI, true, {}, 1},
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
    Options options = read_command_line(c.args);
    std::string label = testing::PrintToString(c.args);
    EXPECT_EQ(options.asked, c.unknown_options ? Asked::kUnknownOptions : Asked::kRun) << label;
    EXPECT_EQ(options.target, "MAIL.LOG") << label;
    EXPECT_EQ(options.dry_run, c.dry_run) << label;
    EXPECT_EQ(options.run_decoder, c.run_decoder) << label;
    EXPECT_EQ(options.keep_target, c.keep_target) << label;
    EXPECT_EQ(options.second_name, c.second_name) << label;
    EXPECT_EQ(options.unknown_options.size(), static_cast<std::size_t>(c.unknown_options)) << label;
  }
}

// What is left of a command line once its dry-run options are out, and whether a run can
// take that many arguments.
TEST(Options, DryRunOptionsComeOutBeforeTheArgumentsAreCounted) {
  struct Case {
    std::vector<std::string> args;
    Asked asked;
    std::vector<std::string> extra;  // those refused as too many
  };
  const Case cases[] = {
      {{"p", "-n"}, Asked::kUsage, {}},  // nothing left: the usage screen
      {{"p", "--dry-run", "-n"}, Asked::kUsage, {}},
      {{"p", "A", "B", "/i", "-n"}, Asked::kRun, {}},
      {{"p", "A", "B", "C", "D"}, Asked::kTooManyArguments, {"D"}},
      {{"p", "A", "-n", "B", "C", "/x"}, Asked::kTooManyArguments, {"/x"}},
      {{"p", "-", "/n"}, Asked::kUnknownOptions, {}},  // a lone "-" and /n are no dry run
  };
  for (const Case& c : cases) {
    Options options = read_command_line(c.args);
    EXPECT_EQ(options.asked, c.asked) << testing::PrintToString(c.args);
    EXPECT_EQ(options.extra_arguments, c.extra) << testing::PrintToString(c.args);
  }
  EXPECT_TRUE(read_command_line({"p", "-n"}).dry_run);
  EXPECT_FALSE(read_command_line({"p", "-", "/n"}).dry_run);
}

// What a command line read shows of the one option it held: what that option set, none
// when it set nothing.
std::optional<OptionEffect> effect_seen(const Options& options) {
  if (options.dry_run) return OptionEffect::kDryRun;
  if (options.run_decoder) return OptionEffect::kDecoder;
  if (options.asked == Asked::kVersion) return OptionEffect::kVersion;
  if (options.asked == Asked::kHelp) return OptionEffect::kHelp;
  if (options.asked == Asked::kUsage) return OptionEffect::kUsage;
  return std::nullopt;
}

// Every spelling of the table is read as its option where the table lets it stand, and in
// the other place as a file name or an unknown option; the list after the usage screen names
// each spelling Peltrak adds, and the refusal of an unknown option names those a run takes,
// and only those.
TEST(Options, EverySpellingOfTheTableIsReadAsItsOptionWhereTheListsSayItStands) {
  std::string added;
  {
    StringConsoleSink sink(&added);
    Console console(sink);
    print_added_options(console);
  }
  const std::string named = run_options_named();
  for (const OptionRow& row : option_table()) {
    for (std::size_t i = 0; i < row.spellings.size(); ++i) {
      const std::string spelling(row.spellings[i]);
      Options first = read_command_line({"p", spelling});
      Options after = read_command_line({"p", "MAIL.LOG", spelling});
      bool first_counts = row.place != OptionPlace::kAfterTheFile;
      bool after_counts = row.place != OptionPlace::kFirstArgument;
      EXPECT_EQ(effect_seen(first), first_counts ? std::optional(row.sets) : std::nullopt)
          << spelling;
      EXPECT_EQ(effect_seen(after), after_counts ? std::optional(row.sets) : std::nullopt)
          << spelling;
      if (!first_counts) {
        EXPECT_EQ(first.target, spelling);
      }
      if (!after_counts) {
        EXPECT_EQ(after.unknown_options, std::vector<std::string>{spelling});
      }
      bool listed = added.find(" " + spelling + " ") != std::string::npos ||
                    added.find(" " + spelling + ",") != std::string::npos;
      EXPECT_EQ(listed, i >= row.first_added) << spelling << " in\n" << added;
      EXPECT_EQ(named.find(spelling) != std::string::npos, after_counts) << spelling;
    }
  }
  // The list keeps its bytes: the usage screen's options, then "-" as filename1.
  EXPECT_EQ(added,
            "\n"
            " Options Peltrak adds:\n"
            "   -i              the same as /i\n"
            "   -n, --dry-run   in any place: change nothing and start no decoder; show\n"
            "                   the same report, then the files the run would write\n"
            "   -V, --version   as the first argument: show the version and the licence\n"
            "   -h, --help      as the first argument: show this screen (exit status 0)\n"
            "   -               as filename1: read the log from standard input; a\n"
            "                   filename2 then takes the remainder\n");
  EXPECT_EQ(named, "/i or -i, and -n or --dry-run");
}

}  // namespace
}  // namespace peltrak
