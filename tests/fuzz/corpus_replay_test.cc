// Replays the fuzz seeds and the kept regressions through the checks of the pass, makes
// sure the seeds hold postings the pass finds, and shows that the checks catch a lost,
// moved, added or changed byte, a difference between two ways of running the pass, and
// a name that leaves the current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/conservation.h"

namespace peltrak::testing {
namespace {

namespace fs = std::filesystem;

// Every file of the seed and regression folders, the sample log and the files the
// scenarios start from: the fuzzer's first inputs.
std::vector<fs::path> corpus_files() {
  fs::path root(PELTRAK_SOURCE_DIR);
  std::vector<fs::path> files{root / "examples" / "SAMPLE.LOG"};
  for (const char* dir : {"tests/fuzz/seeds", "tests/fuzz/regressions"}) {
    if (!fs::is_directory(root / dir)) continue;
    for (const auto& entry : fs::directory_iterator(root / dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  for (const auto& scenario : fs::directory_iterator(root / "tests/fixtures")) {
    if (!fs::is_directory(scenario.path() / "before")) continue;
    for (const auto& entry : fs::directory_iterator(scenario.path() / "before"))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CorpusReplay, EveryKeptInputIsConserved) {
  std::vector<fs::path> files = corpus_files();
  ASSERT_GT(files.size(), 1u);
  for (const fs::path& file : files) EXPECT_EQ(check_pass(bytes_of(file)), "") << file;
}

// How many postings the pass must at least find in each seed, and how many ish files it
// must at least open for them (a name may stand for a directory or the target): a check
// that passes on a pass that finds nothing proves nothing. Every seed is listed, so a new
// one says what it holds.
struct SeedPostings {
  const char* file;
  int found;
  std::size_t opened;
};
const SeedPostings kSeedPostings[] = {
    {"SAMPLE.LOG", 3, 3},     {"binary.log", 0, 0},         {"ctrl-z-first.log", 0, 0},
    {"ctrl-z.log", 1, 1},     {"header-forms.log", 3, 3},   {"hostile-names.log", 9, 7},
    {"long-lines.log", 1, 1}, {"reopened-names.log", 4, 4}, {"encoder-forms.log", 5, 5},
};

TEST(CorpusReplay, TheSeedsYieldTheirPostings) {
  fs::path root(PELTRAK_SOURCE_DIR);
  std::vector<fs::path> files{root / "examples" / "SAMPLE.LOG"};
  for (const auto& entry : fs::directory_iterator(root / "tests/fuzz/seeds"))
    files.push_back(entry.path());
  EXPECT_EQ(files.size(), std::size(kSeedPostings));
  for (const fs::path& file : files) {
    const SeedPostings* expected = nullptr;
    for (const SeedPostings& seed : kSeedPostings)
      if (file.filename() == seed.file) expected = &seed;
    ASSERT_NE(expected, nullptr) << file.filename() << " is missing from kSeedPostings";
    PassOutputs outputs = run_pass_in_memory(bytes_of(file), PassSetup{});
    EXPECT_GE(outputs.ish_count, expected->found) << file.filename();
    EXPECT_GE(outputs.ish_streams.size(), expected->opened) << file.filename();
  }
}

// The outputs of a small log with one posting, for the corruptions below.
PassOutputs posting_outputs() {
  PassSetup setup;
  setup.chunk = 3;
  return run_pass_in_memory(
      "prose\r\n<<< A.LZH [ 2 lines]\r\n!!ab\r\n!!cd\r\n--- (1/1)\r\nafter\r\n", setup);
}

struct Corruption {
  const char* what;
  void (*apply)(PassOutputs&);
};

// Each corruption breaks conservation in one way the check must see.
const Corruption kCorruptions[] = {
    {"a line dropped from the ish file",
     [](PassOutputs& o) { o.ish_streams[0].bytes.erase(o.ish_streams[0].bytes.find("!!cd"), 6); }},
    {"two ish lines swapped",
     [](PassOutputs& o) {
       std::string& b = o.ish_streams[0].bytes;
       b.replace(b.find("!!ab"), 12, "!!cd\r\n!!ab\r\n");
     }},
    {"a byte added to the remainder", [](PassOutputs& o) { o.remainder.insert(0, "x"); }},
    {"a byte changed in the remainder", [](PassOutputs& o) { o.remainder[0] = 'P'; }},
    {"an LF written without its CR",
     [](PassOutputs& o) { o.remainder.erase(o.remainder.find("\r\n"), 1); }},
    {"the Ctrl-Z missing", [](PassOutputs& o) { o.remainder.pop_back(); }},
    {"a second Ctrl-Z", [](PassOutputs& o) { o.remainder += '\x1A'; }},
    {"the last line in no output",
     [](PassOutputs& o) { o.remainder.erase(o.remainder.find("after"), 7); }},
    {"a line split between two ish files",
     [](PassOutputs& o) {
       std::string& b = o.ish_streams[0].bytes;
       std::size_t at = b.find("!!cd") + 2;
       OpenedIshStream rest{"B.ish", false, b.substr(at)};
       b.erase(at);
       o.ish_streams.push_back(rest);
     }},
};

TEST(ConservationCheck, CatchesEveryCorruption) {
  PassOutputs intact = posting_outputs();
  ASSERT_EQ(intact.ish_streams.size(), 1u);
  ASSERT_EQ(find_conservation_violation(intact), "");
  for (const Corruption& corruption : kCorruptions) {
    PassOutputs outputs = intact;
    corruption.apply(outputs);
    EXPECT_NE(find_conservation_violation(outputs), "") << corruption.what;
  }
}

// Each difference between two ways of running the pass that the comparison must see.
const Corruption kDifferences[] = {
    {"a remainder byte", [](PassOutputs& o) { o.remainder[0] = 'P'; }},
    {"console text", [](PassOutputs& o) { o.console += " Warning\n"; }},
    {"standard error", [](PassOutputs& o) { o.diagnostics = "peltrak: late\n"; }},
    {"an ish stream's bytes", [](PassOutputs& o) { o.ish_streams[0].bytes.pop_back(); }},
    {"an ish stream appended to", [](PassOutputs& o) { o.ish_streams[0].append = true; }},
    {"an ish file that kept earlier bytes", [](PassOutputs& o) { o.ish_files["A.ISH"] += "x"; }},
    {"an ish file more", [](PassOutputs& o) { o.ish_files["B.ISH"] = ""; }},
    {"another name opened", [](PassOutputs& o) { o.opened_names.push_back("DIR.ish"); }},
    {"the count", [](PassOutputs& o) { ++o.ish_count; }},
};

TEST(OutputComparison, CatchesEveryDifference) {
  PassOutputs intact = posting_outputs();
  ASSERT_EQ(intact.ish_files.size(), 1u);
  ASSERT_EQ(find_output_difference(intact, intact), "");
  for (const Corruption& difference : kDifferences) {
    PassOutputs outputs = intact;
    difference.apply(outputs);
    EXPECT_NE(find_output_difference(intact, outputs), "") << difference.what;
    EXPECT_NE(find_output_difference(outputs, intact), "") << difference.what;
  }
}

TEST(NameCheck, CatchesEveryNameThatLeavesTheDirectoryOrLooksLikeAnOption) {
  // After a lead byte such as 0x95, a 0x5C is the second byte of its character; after 0xB1,
  // a character of one byte, it is a '\\'. No second byte is below 0x40, so '/' is never one.
  const std::string kUnsafe[] = {
      "../UP.ish",  "A/B.ish",   "A\\B.ish", "C:X.ish",     std::string("A\0B.ish", 7),
      "\xB1\\.ish", "\x95/.ish", "-rf.ish",  ".hidden.ish", ""};
  PassOutputs outputs;
  outputs.opened_names = {"GOOD.ish", "SAME.i01", "a b.ish", "\x95\\.ish", "\x83\\\x83t.ish"};
  EXPECT_EQ(find_unsafe_name(outputs), "");
  for (const std::string& name : kUnsafe) {
    PassOutputs with_it = outputs;
    with_it.opened_names.push_back(name);
    EXPECT_NE(find_unsafe_name(with_it), "") << name;
  }
}

}  // namespace
}  // namespace peltrak::testing
