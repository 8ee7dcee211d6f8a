// Naming and opening of ish files: the name a header line gives (and the bytes it
// may not keep), the announcement on the console, the volume search, and the
// blocks that get no file because every volume name or the name itself is taken.
#include "extractor/open_ish_file.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "extractor/extract_blocks.h"
#include "extractor/recognise_header.h"
#include "names/names.h"
#include "tests/support/exact_line.h"
#include "tests/support/memory_pass.h"
#include "tests/support/memory_streams.h"

namespace peltrak {
namespace {

using testing::ExactLine;
using testing::extract_blocks_in_memory;
using testing::LineBuffer;
using testing::MemoryFiles;

const std::string kEscLine(1, kEsc);

// The header that `line` makes as a header line with "!!" after it.
Header header_of(const LineView& line) {
  ExactLine single("!!\n");
  return recognise_header(line, single.view()).value();
}

struct NameCase {
  const char* what;
  std::string line;
  std::string name;  // empty: the header names no file
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.what;
}

const NameCase kNameCases[] = {
    {"the usual header", "<<< FOO.LZH for ish file [ 3 lines]\n", "FOO.ish"},
    {"case and blanks kept", "[   Foo Bar.lzh\n", "Foo Bar.ish"},
    {"eight-character base", "<<< ABCDEFGH.LZH\n", "ABCDEFGH.ish"},
    {"nine-character base", "<<< ABCDEFGHI.LZH\n", ""},
    {"ESC: eight-character base", kEscLine + "[0m ABCDEFGH.LZH\n", "ABCDEFGH.ish"},
    {"ESC: nine-character base", kEscLine + "[0m ABCDEFGHI.LZH\n", ""},
    {"ESC: the angle columns do not apply", kEscLine + "[0mA.LZH\n", ""},
    {"one-character base", "<<< A.LZH\n", "A.ish"},
    {"ESC: one-character base", kEscLine + "[0m A.LZH\n", "A.ish"},
    {"the first '.' decides", "<<< A.B.LZH\n", "A.ish"},
    {"line ends right after '.'", "<<< FOO.", "FOO.ish"},
    {"line feed right after '.'", "<<< FOO.\n", "FOO.ish"},
    {"line ends before the '.' columns", "<<< ", ""},
    {"line ends inside the base", "<<< FOOBAR", ""},
    {"a one-column header line", "[", ""},
    {"no '.' at all", "<<< FOOLZH [ 3 lines]\n", ""},
    {"'.' in the name column", "<<< .LZH\n", ""},
    {"ESC: '.' in the name column", kEscLine + "[0m .LZH\n", ""},
    // Bytes that would lead out of the current directory or cut the name.
    {"leading ../ names no file", "<<< ../FOO.LZH\n", ""},
    {"../ after the first character", "<<< a/../b.LZH\n", "a_.ish"},
    {"leading /", "<<< /etc.LZH\n", "_etc.ish"},
    {"backslash", "<<< a\\b.LZH\n", "a_b.ish"},
    {"drive colon", "<<< C:FOO.LZH\n", "C_FOO.ish"},
    {"NUL", std::string("<<< a\0b.LZH\n", 12), "a_b.ish"},
    {"leading '-'", "<<< -o.LZH\n", "_o.ish"},
    {"only the leading '-'", "<<< --x-.LZH\n", "_-x-.ish"},
    {"leading '/' then '-'", "<<< /-.LZH\n", "_-.ish"},
};

// A converter from Shift-JIS to UTF-8 that knows a few characters: 表 (0x95 0x5C), ソ (0x83
// 0x5C), フ, ト, ＝ (0x81 0x81) and the half-width ｱ (0xB1); any other byte above 0x7F is
// no Shift-JIS it can read, and the name then stays as it is.
std::optional<std::string> fake_utf8(std::string_view name) {
  static const std::map<std::string, std::string> kKnown = {{"\x95\x5C", "表"}, {"\x83\x5C", "ソ"},
                                                            {"\x83\x74", "フ"}, {"\x83\x67", "ト"},
                                                            {"\x81\x81", "＝"}, {"\xB1", "ｱ"}};
  std::string utf8;
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (static_cast<unsigned char>(name[at]) < 0x80) {
      utf8 += name[at];
      continue;
    }
    auto found = kKnown.find(std::string(name.substr(at, 1)));
    if (found == kKnown.end()) found = kKnown.find(std::string(name.substr(at++, 2)));
    if (found == kKnown.end()) return std::nullopt;
    utf8 += found->second;
  }
  return utf8;
}

// A store that logs every question and every open and close, in order.
// With `utf8` it names its files in UTF-8, converting with fake_utf8.
class LoggingStore : public IshFileStore {
 public:
  bool utf8 = false;
  std::set<std::string> existing;  // files or directories that are there
  std::set<std::string> protected_names;
  std::set<std::string> refused;  // names whose open fails
  std::set<std::string> invalid;  // names no file can have: their open fails so
  std::string forbidden;          // characters the system forbids in names
  const LeadBytes* lead = nullptr;  // lead bytes of the code page the system reads names in
  std::map<std::string, std::string> contents;
  std::vector<std::string> log;

  bool exists(const std::string& name) override {
    log.push_back("exists " + name);
    return is_there(name);
  }
  std::optional<std::string> utf8_name_from_log(std::string_view name) override {
    if (!utf8) return std::nullopt;
    return fake_utf8(name);
  }
  std::string_view forbidden_name_characters() override { return forbidden; }
  const LeadBytes* name_lead_bytes() override { return lead; }
  // The pass asks once whether the name exists and hands its answer on: the store's own.
  bool is_protected(const std::string& name, bool exists) override {
    EXPECT_EQ(exists, is_there(name)) << name;
    return protected_names.count(name) != 0;
  }
  Result<std::unique_ptr<ByteSink>> open(const std::string& name, OpenMode mode,
                                         bool exists) override {
    EXPECT_EQ(exists, is_there(name)) << name;
    static const char* const kModes[] = {" wt", " at", " excl", " rewrite"};
    log.push_back("open " + name + kModes[static_cast<int>(mode)]);
    if (refused.count(name)) return OsError{ErrorKind::kOther, "refused"};
    if (invalid.count(name)) return OsError{ErrorKind::kInvalidName, "it names a device"};
    existing.insert(name);
    if (mode != OpenMode::kAppend) contents[name].clear();
    return std::unique_ptr<ByteSink>(std::make_unique<LoggedSink>(*this, name));
  }

 private:
  // True when a file or directory of the name is there, without a note in the log.
  bool is_there(const std::string& name) const {
    for (const std::string& e : existing)
      if (equal_folded(e, name)) return true;
    return false;
  }

  class LoggedSink : public StringSink {
   public:
    LoggedSink(LoggingStore& store, std::string name)
        : StringSink(&store.contents[name]), store_(store), name_(std::move(name)) {}
    OsError close() override {
      store_.log.push_back("close " + name_);
      return StringSink::close();
    }

   private:
    LoggingStore& store_;
    std::string name_;
  };
};

class FormIshNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FormIshNameTest, FormsTheName) {
  const NameCase& c = GetParam();
  ExactLine line(c.line);
  const Header header = header_of(line.view());
  LoggingStore bytes;
  IshName name = form_ish_name(header, bytes);
  EXPECT_EQ(name.file, c.name);
  EXPECT_EQ(name.columns, c.name.size());
  // Where files are named in UTF-8, an ASCII name is replaced in the same places.
  LoggingStore utf8;
  utf8.utf8 = true;
  EXPECT_EQ(form_ish_name(header, utf8).file, c.name);
}

INSTANTIATE_TEST_SUITE_P(Headers, FormIshNameTest, ::testing::ValuesIn(kNameCases));

// A name in Shift-JIS: its file name kept as bytes, and converted to UTF-8.
struct ShiftJisCase {
  const char* what;
  std::string base;   // from column 4 of a "<<< " header, up to its '.'
  std::string bytes;  // the name where files are named in Shift-JIS
  std::string utf8;   // the name where files are named in UTF-8
};

void PrintTo(const ShiftJisCase& c, std::ostream* os) {
  *os << c.what;
}

const ShiftJisCase kShiftJisCases[] = {
    {"0x5C as a second byte stays", "\x95\x5C", "\x95\x5C.ish", "表.ish"},
    {"three characters, each ending in an ASCII code", "\x83\x5C\x83\x74\x83\x67",
     "\x83\x5C\x83\x74\x83\x67.ish", "ソフト.ish"},
    {"a lone 0x5C after a character", "\x95\x5C\\x", "\x95\x5C_x.ish", "表_x.ish"},
    {"a second byte that is itself a lead byte", "\x81\x81\x5C", "\x81\x81_.ish", "＝_.ish"},
    {"a half-width character is one byte", "\xB1\x5C", "\xB1_.ish", "ｱ_.ish"},
    {"a leading '-' before a character", "-\x95\x5C", "_\x95\x5C.ish", "_表.ish"},
    // No valid Shift-JIS: the whole name keeps its bytes, 0x5C after a lead byte included.
    {"a lead byte before '/' stands alone", "\x95/", "\x95_.ish", "\x95_.ish"},
    {"a lead byte right before the '.'", "A\x95", "A\x95.ish", "A\x95.ish"},
    {"an unknown byte keeps the whole name", "\x95\x5C\x80", "\x95\x5C\x80.ish",
     "\x95\x5C\x80.ish"},
};

class FormShiftJisNameTest : public ::testing::TestWithParam<ShiftJisCase> {};

TEST_P(FormShiftJisNameTest, KeepsDoubleByteCharactersWhole) {
  const ShiftJisCase& c = GetParam();
  ExactLine line("<<< " + c.base + ".LZH for ish file [ 3 lines]\n");
  LoggingStore bytes;
  EXPECT_EQ(form_ish_name(header_of(line.view()), bytes).file, c.bytes);
  LoggingStore utf8;
  utf8.utf8 = true;
  IshName name = form_ish_name(header_of(line.view()), utf8);
  EXPECT_EQ(name.file, c.utf8);
  EXPECT_EQ(name.columns, c.base.size() + 4);  // the Shift-JIS name's width, in every form
}

INSTANTIATE_TEST_SUITE_P(Names, FormShiftJisNameTest, ::testing::ValuesIn(kShiftJisCases));

// A name on a system that forbids more characters and reads names in a code page: the
// bytes a name there can not hold are replaced as '/' is, and elsewhere stay.
struct SystemRulesCase {
  const char* what;
  std::string base;     // from column 4 of a "<<< " header, up to its '.'
  std::string windows;  // the name on Windows with code page 932
  std::string bytes;    // the name where names are bytes
};

TEST(FormIshName, ReplacesWhatTheSystemForbidsThereOnly) {
  const SystemRulesCase cases[] = {
      {"a '?'", "A?B", "A_B.ish", "A?B.ish"},
      {"angle brackets", "<a>", "_a_.ish", "<a>.ish"},
      {"a quote, a bar and a star", "a\"b|c*", "a_b_c_.ish", "a\"b|c*.ish"},
      {"a lead byte right before the '.'", "a\x81", "a_.ish", "a\x81.ish"},
      {"a character whose second byte is '|'", "\x81\x7C", "\x81\x7C.ish", "\x81\x7C.ish"},
      {"a whole character before the '.'", "a\x81\x81", "a\x81\x81.ish", "a\x81\x81.ish"},
  };
  const LeadBytes shift_jis = LeadBytes::of_code_page(932);
  for (const SystemRulesCase& c : cases) {
    ExactLine line("<<< " + c.base + ".LZH for ish file [ 3 lines]\n");
    LoggingStore windows;
    windows.forbidden = "<>\"|?*";
    windows.lead = &shift_jis;
    EXPECT_EQ(form_ish_name(header_of(line.view()), windows).file, c.windows) << c.what;
    LoggingStore bytes;
    EXPECT_EQ(form_ish_name(header_of(line.view()), bytes).file, c.bytes) << c.what;
  }
  // A single-byte code page has no lead byte: 0x81 is a character of its own there.
  ExactLine line("<<< a\x81.LZH\n");
  LoggingStore western;
  const LeadBytes none;
  western.lead = &none;
  EXPECT_EQ(form_ish_name(header_of(line.view()), western).file, "a\x81.ish");
}

TEST(FormIshName, SeesNothingOfALongerEarlierLine) {
  // The buffer still holds the longer line's '.' past the short line's end.
  LineBuffer buffer;
  const std::string long_line = "<<< ABC.LZH\n";
  buffer.assign(ExactLine(long_line).view());
  const std::string short_line = "<<< AB";
  buffer.assign(ExactLine(short_line).view());
  LoggingStore store;
  EXPECT_EQ(form_ish_name(header_of(buffer.view()), store).file, "");
}

// One header after another through open_ish_file, with the console kept as text.
class OpenIshFileTest : public ::testing::Test {
 protected:
  // Opens the file of a "<<< " header naming `file`, a volume when `volume`.
  void header(const std::string& file, bool volume) {
    ExactLine line("<<< " + file + " for ish file [ 3 lines]\n");
    Header opened = header_of(line.view());
    opened.volume = volume;
    pass.volume_state = volume ? VolumeState::kCountPending : VolumeState::kSingle;
    open_ish_file(opened, pass, ish, console);
  }
  std::string console_text() {
    console.flush();
    return text;
  }
  // Standard error so far.
  std::string warnings() {
    console.flush_warnings();
    return diagnostics;
  }
  std::string volume_suffix() const { return pass.volume_suffix.text(); }
  // Ends the block as the pass does: the file closed, the suffix back at .i01.
  void end_block() {
    ish.close(PostingEnd::kComplete);
    pass.volume_suffix = VolumeSuffix(1);
  }

  LoggingStore store;
  std::string text;
  StringConsoleSink sink{&text};
  std::string diagnostics;
  StringSink errors{&diagnostics};
  Console console{sink, &errors};
  IshOutput ish{store, console};
  PassState pass;
};

TEST_F(OpenIshFileTest, AnnouncesEveryNamePaddedAndTheFirstFindOnce) {
  header("FOO.LZH", false);
  header("ABCDEFGH.LZH", false);
  EXPECT_EQ(console_text(),
            " I found ish_file!!\n"
            " Filename is [FOO.ish       ] ."
            " Filename is [ABCDEFGH.ish  ] .");
  EXPECT_EQ(pass.ish_count, 2);
  // A single volume is opened "wt", once the store said whether it empties a file, and the
  // open file is closed before the next one.
  EXPECT_EQ(store.log,
            (std::vector<std::string>{"exists FOO.ish", "open FOO.ish wt", "close FOO.ish",
                                      "exists ABCDEFGH.ish", "open ABCDEFGH.ish wt"}));
  EXPECT_TRUE(ish.is_open());
}

TEST_F(OpenIshFileTest, AHeaderWithoutANameChangesNothing) {
  header("FOO.LZH", false);
  const std::string before = console_text();
  header("FOOLZH", false);
  header("ABCDEFGHI.LZH", true);
  EXPECT_EQ(console_text(), before);
  EXPECT_EQ(pass.ish_count, 1);
  EXPECT_EQ(volume_suffix(), ".i01");
  EXPECT_TRUE(ish.is_open());  // the earlier block's file stays open
  EXPECT_EQ(store.log, (std::vector<std::string>{"exists FOO.ish", "open FOO.ish wt"}));
}

TEST_F(OpenIshFileTest, AUtf8NameIsShownPaddedToTheColumnsOfItsShiftJisForm) {
  store.utf8 = true;
  header("\x95\x5C.LZH", false);
  header("\x83\x5C\x83\x74\x83\x67.LZH", true);
  header("\x95\x5C\x80.LZH", false);  // no Shift-JIS the converter reads: shown as bytes
  // 表.ish takes 6 columns, ソフト.ish 10: the same as in Shift-JIS, though not as many bytes.
  EXPECT_EQ(console_text(),
            " I found ish_file!!\n"
            " Filename is [表.ish        ] ."
            " Filename is [ソフト.ish    ] ."
            " Filename is [\x95\x5C\x80.ish       ] .");
  EXPECT_EQ(store.log,
            (std::vector<std::string>{"exists 表.ish", "open 表.ish wt", "close 表.ish",
                                      "exists ソフト.i01", "open ソフト.i01 at", "close ソフト.i01",
                                      "exists \x95\x5C\x80.ish", "open \x95\x5C\x80.ish wt"}));
}

TEST_F(OpenIshFileTest, FollowsTheVolumeSearchExample) {
  // First volume: the current suffix is free. The name found free is not asked about again.
  header("FOO.LZH", true);
  EXPECT_EQ(store.log, (std::vector<std::string>{"exists FOO.i01", "open FOO.i01 at"}));
  EXPECT_EQ(volume_suffix(), ".i01");

  // Second volume while the first one's block is still open.
  store.log.clear();
  header("FOO.LZH", true);
  EXPECT_EQ(store.log,
            (std::vector<std::string>{"close FOO.i01", "exists FOO.i01", "exists FOO.i01",
                                      "exists FOO.i02", "open FOO.i02 at"}));
  EXPECT_EQ(volume_suffix(), ".i02");

  // The second volume's block ends; another posting starts again from .i01.
  end_block();
  store.log.clear();
  header("BAR.LZH", true);
  EXPECT_EQ(store.log, (std::vector<std::string>{"exists BAR.i01", "open BAR.i01 at"}));
  EXPECT_EQ(volume_suffix(), ".i01");

  // A single volume of the same base: FOO.ish, the suffix untouched.
  store.log.clear();
  pass.volume_suffix = VolumeSuffix(7);
  header("FOO.LZH", false);
  EXPECT_EQ(store.log,
            (std::vector<std::string>{"close BAR.i01", "exists FOO.ish", "open FOO.ish wt"}));
  EXPECT_EQ(volume_suffix(), ".i07");

  // The message shows the name with ".ish" for volumes too.
  EXPECT_EQ(console_text(),
            " I found ish_file!!\n"
            " Filename is [FOO.ish       ] . Filename is [FOO.ish       ] ."
            " Filename is [BAR.ish       ] . Filename is [FOO.ish       ] .");
  EXPECT_EQ(pass.ish_count, 4);
}

TEST_F(OpenIshFileTest, SkipsVolumeNamesThatExistBeforeThePass) {
  store.existing = {"foo.I01", "FOO.i02"};  // names compare without regard to case
  header("FOO.LZH", true);
  EXPECT_EQ(store.log.back(), "open FOO.i03 at");
  EXPECT_EQ(volume_suffix(), ".i03");
}

// The volume names FOO.i01 to FOO.i99, FOO.j00 to FOO.j99 ... up to the one of `last`.
std::vector<std::string> volume_names(const std::string& base, int last) {
  std::vector<std::string> names;
  for (int n = 1; n <= last; ++n) names.push_back(base + VolumeSuffix(n).text());
  return names;
}

TEST(VolumeSuffixes, GoOnAfterI99AsTheEncoderNamesItsVolumes) {
  const std::pair<int, const char*> cases[] = {
      {1, ".i01"},
      {99, ".i99"},
      {100, ".j00"},
      {199, ".j99"},
      {200, ".k00"},
      {511, ".n11"},
      {VolumeSuffix::kLast, ".z99"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(VolumeSuffix(number).text(), text) << number;
}

TEST_F(OpenIshFileTest, AllVolumeNamesTakenGivesNoFileAndAWarningOncePerPosting) {
  header("OLD.LZH", false);
  for (const std::string& name : volume_names("FOO", VolumeSuffix::kLast))
    store.existing.insert(name);
  store.log.clear();
  header("FOO.LZH", true);
  const std::string text = console_text();
  EXPECT_EQ(pass.ish_count, 2);  // the name was announced
  EXPECT_FALSE(ish.is_open());   // the posting's lines may not reach the earlier file
  for (const std::string& entry : store.log) EXPECT_NE(entry.rfind("open ", 0), 0u) << entry;
  EXPECT_EQ(store.log.front(), "close OLD.ish");
  EXPECT_TRUE(text.ends_with("Filename is [FOO.ish       ] .")) << text;
  header("FOO.LZH", true);  // its next volume: no second warning
  EXPECT_EQ(warnings(),
            "peltrak: FOO: no free volume name after FOO.z99; volume 1 stays in the remainder\n");
}

TEST_F(OpenIshFileTest, AfterI99TheLowestFreeNumberGoesOnToZ99) {
  for (const std::string& name : volume_names("FOO", 99)) store.existing.insert(name);
  header("FOO.LZH", true);
  EXPECT_EQ(store.log.back(), "open FOO.j00 at");
  store.existing.insert("FOO.j00");
  store.existing.insert("FOO.j01");
  header("FOO.LZH", true);
  EXPECT_EQ(store.log.back(), "open FOO.j02 at");
  for (const std::string& name : volume_names("FOO", VolumeSuffix::kLast - 1))
    store.existing.insert(name);
  header("FOO.LZH", true);
  EXPECT_EQ(store.log.back(), "open FOO.z99 at");
  EXPECT_EQ(volume_suffix(), ".z99");
  EXPECT_EQ(warnings(), "");
}

TEST_F(OpenIshFileTest, AProtectedNameGivesNoFileAndAWarning) {
  header("OLD.LZH", false);
  store.protected_names = {"LOG.ish"};
  store.log.clear();
  header("LOG.LZH", false);
  EXPECT_EQ(pass.ish_count, 2);
  EXPECT_FALSE(ish.is_open());
  // Asked once whether it exists, and never opened.
  EXPECT_EQ(store.log, (std::vector<std::string>{"close OLD.ish", "exists LOG.ish"}));
  const std::string text = console_text();
  EXPECT_TRUE(text.ends_with("Filename is [LOG.ish       ] .")) << text;
  EXPECT_EQ(warnings(),
            "peltrak: Warning: [LOG.ish] is the target or the remainder file; its lines stay in"
            " the remainder\n");
}

// A single volume's name is asked about once, after it is chosen; the answer decides whether
// it is protected and how it is opened, and the store is not asked again.
TEST_F(OpenIshFileTest, AsksOnceWhetherTheNameExistsAndCarriesTheAnswer) {
  struct Case {
    const char* what;
    std::set<std::string> existing, protected_names;
    std::vector<std::string> log;
    bool opened_existing;
  };
  const Case cases[] = {
      {"a new name", {}, {}, {"exists NEW.ish", "open NEW.ish wt"}, false},
      {"a file there in another case",
       {"new.ISH"},
       {},
       {"exists NEW.ish", "open NEW.ish wt"},
       true},
      {"the target", {"NEW.ish"}, {"NEW.ish"}, {"exists NEW.ish"}, false},
  };
  for (const Case& c : cases) {
    LoggingStore asked;
    asked.existing = c.existing;
    asked.protected_names = c.protected_names;
    IshOutput output(asked, console);
    ExactLine line("<<< NEW.LZH for ish file [ 3 lines]\n");
    PassState fresh;
    open_ish_file(header_of(line.view()), fresh, output, console);
    EXPECT_EQ(asked.log, c.log) << c.what;
    EXPECT_EQ(output.is_open() && output.opened_existing(), c.opened_existing) << c.what;
  }
}

TEST_F(OpenIshFileTest, AFileThatCanNotBeCreatedIsCountedAndWarned) {
  store.refused = {"BAD.ish"};
  header("BAD.LZH", false);
  EXPECT_EQ(pass.ish_count, 1);
  EXPECT_FALSE(ish.is_open());
  EXPECT_FALSE(ish.all_created());
  EXPECT_TRUE(console_text().ends_with(" Filename is [BAD.ish       ] ."));
  EXPECT_TRUE(warnings().starts_with("peltrak: Warning: [BAD.ish] can not be created ("))
      << warnings();
}

// A name no file can have here (a device) keeps its block in the remainder, as a header that
// names no file does: a warning, and no failure of the run.
TEST_F(OpenIshFileTest, ANameNoFileCanHaveIsWarnedButFailsNothing) {
  store.invalid = {"CON.ish"};
  header("CON.LZH", false);
  EXPECT_EQ(pass.ish_count, 1);
  EXPECT_FALSE(ish.is_open());
  EXPECT_TRUE(ish.all_created());
  EXPECT_TRUE(console_text().ends_with(" Filename is [CON.ish       ] ."));
  EXPECT_EQ(warnings(),
            "peltrak: Warning: [CON.ish] is no possible file name here (it names a device); its"
            " lines stay in the remainder\n");
}

TEST_F(OpenIshFileTest, LeavesTheHeaderLineAsRead) {
  const std::string text = "<<< a/b:-.LZH [ 3 lines]\n";
  ExactLine line(text);
  open_ish_file(header_of(line.view()), pass, ish, console);
  EXPECT_EQ(line.view().text(), text);
  EXPECT_EQ(store.log.back(), "open a_b_-.ish wt");
  // The console shows the name as used.
  EXPECT_EQ(console_text(), " I found ish_file!!\n Filename is [a_b_-.ish     ] .");
}

// A directory named FOO.i01 in the current directory counts as taken, through the pass.
TEST(OpenIshFileInPass, ADirectoryTakesAVolumeName) {
  MemoryFiles files;
  files.taken = {"FOO.i01"};
  RunState run;
  std::string remainder, console;
  extract_blocks_in_memory("<<< FOO.LZH [ 2 lines]\r\n===\r\n!!aa\r\n---  (1/1)\r\n", run, files,
                           &remainder, &console);
  EXPECT_EQ(files.files.count("FOO.i01"), 0u);
  ASSERT_EQ(files.files.count("FOO.i02"), 1u);
  EXPECT_EQ(files.files["FOO.i02"], "<<< FOO.LZH [ 2 lines]\r\n===\r\n!!aa\r\n---  (1/1)\r\n");
}

}  // namespace
}  // namespace peltrak
