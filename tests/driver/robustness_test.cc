// Bad input and faults around the run: targets that cannot be read, second file names
// that cannot be written, binary and crafted logs, a full disk, a read error in the
// middle of the target and a decoder that fails. Whatever happens, the run must end,
// say what went wrong, and leave every line of the user's text in some file. The cases
// that need POSIX processes and permissions are in robustness_posix.cc. The faults a run
// meets (an unreadable target, an unwritable second name, a full disk, a read error, a
// failing decoder) are rows of one table, each checked for the same promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "tests/fuzz/conservation.h"
#include "tests/support/memory_streams.h"
#include "tests/support/recording_platform.h"
#include "tests/support/run_fixture.h"
#include "tests/support/system.h"
#include "tests/support/temp_dir.h"
#include "text/text_stream.h"

namespace peltrak {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::list_dir;
using testing::make_dir;
using testing::read_file;
using testing::RecordingPlatform;
using testing::ScopedTempDir;
using testing::write_file;

const std::string& kLog = testing::kLogWithPosting;
const std::string& kRemainder = testing::kRemainderOfPosting;
const std::string& kIsh = testing::kIshOfPosting;

// A run through the recording platform in a fresh current directory.
using Robustness = testing::RunFixture;

// The names `p` opened for writing, in order.
std::vector<std::string> written_names(const RecordingPlatform& p) {
  std::vector<std::string> names;
  for (const std::string& entry : p.log)
    if (entry.starts_with("open_write "))
      names.push_back(entry.substr(entry.find(' ', sizeof "open_write") + 1));
  return names;
}

// Empty when every line of `input` is in `remainder_file` or in the ish files `p` opened
// (in their opening order), as the pass must write them; otherwise what is wrong.
std::string conservation_on_disk(const std::string& input, const std::string& remainder_file,
                                 const RecordingPlatform& p) {
  testing::PassOutputs outputs;
  MemorySource source(input);
  LineReader reader(source);
  LineView line;
  while (reader.next(&line)) outputs.lines.emplace_back(line.text());
  outputs.remainder = read_file(remainder_file);
  for (const std::string& name : written_names(p))
    if (name != remainder_file) outputs.ish_streams.push_back({name, false, read_file(name)});
  return testing::find_conservation_violation(outputs);
}

// ---------------------------------------------------------------- the target

TEST_F(Robustness, AnEmptyTargetIsNotReplaced) {
  write_file("MAIL.LOG", "");
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kOk);
  EXPECT_TRUE(says(" I could not find ish_file. \n"));
  EXPECT_EQ(list_dir(), std::vector<std::string>{"MAIL.LOG"});
  EXPECT_EQ(read_file("MAIL.LOG"), "");
  EXPECT_EQ(run({"MAIL.LOG", "OUT.TXT"}), ExitStatus::kOk);
  EXPECT_EQ(read_file("OUT.TXT"), "\x1A");
}

// ---------------------------------------------------------------- binary input

struct BinaryLog {
  const char* what;
  std::string bytes;
};

// A posting in the log, its lines holding `inside`, with `outside` around it.
std::string posting_among(const std::string& outside, const std::string& inside) {
  return outside + "\r\n<<< BIN.LZH [ 2 lines]\r\n!!" + inside + "\r\n!!" + inside +
         "\r\n--- end (1/1)\r\n" + outside + "\r\n";
}

std::string all_high_bytes() {
  std::string bytes;
  for (int c = 0x80; c <= 0xFF; ++c) bytes += static_cast<char>(c);
  return bytes;
}

const BinaryLog kBinaryLogs[] = {
    {"NUL bytes", posting_among("a\0b\0\0"s, "\0\0x\0"s)},
    {"every byte from 0x80 to 0xFF", posting_among(all_high_bytes(), all_high_bytes())},
    {"runs of 0xFF across line pieces",
     posting_among(std::string(1500, '\xFF'), std::string(1200, '\xFF'))},
    {"lone CRs and a CR at a piece's end",
     posting_among("a\rb\r", std::string(509, 'q') + "\r") + "\r"},
    {"a NUL in the posting's name", "<<< N\0L.LZH [ 1 lines]\r\n!!\0\r\n--- end (1/1)\r\n"s},
    {"no line end at all", "\xFF\0\x80<<< "s},
};

TEST_F(Robustness, BinaryInputIsConservedByteForByte) {
  for (const BinaryLog& c : kBinaryLogs) {
    ScopedTempDir fresh;
    RecordingPlatform p;
    write_file("MAIL.LOG", c.bytes);
    EXPECT_NE(peltrak::run({"peltrak", "MAIL.LOG", "OUT.TXT"}, p), ExitStatus::kFailed) << c.what;
    EXPECT_EQ(conservation_on_disk(c.bytes, "OUT.TXT", p), "") << c.what;
    EXPECT_EQ(read_file("MAIL.LOG"), c.bytes) << c.what;
    for (const std::string& name : written_names(p))
      EXPECT_EQ(name.find('\0'), std::string::npos) << c.what;
  }
}

TEST_F(Robustness, ACtrlZInTheFirstByteIsKeptAndTheTextAfterItSearched) {
  const std::string log = "\x1A" + kLog;
  write_file("MAIL.LOG", log);
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kOk);
  EXPECT_EQ(read_file("MAIL.LOG"), "\x1A" + kRemainder);
  EXPECT_EQ(read_file("MAIL.ORG"), log);
  EXPECT_EQ(read_file("TEST.ish"), kIsh);
  EXPECT_TRUE(
      warned("peltrak: line 1: a Ctrl-Z inside the log; the text after it was searched too\n"));
}

// The bytes of a large file, read in one piece.
std::string read_large_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

TEST_F(Robustness, AHundredMegabyteLineReachesTheRemainderWhole) {
  // No byte of the pattern can begin a header or a block line, wherever a piece starts.
  const std::string pattern = "abcdefghijklmnopqrstuvwxyz0123456789 \x80\xFF\0\x9F"s;
  std::string line;
  line.reserve(100u << 20);
  while (line.size() + pattern.size() <= (100u << 20)) line += pattern;
  line.resize(100u << 20, 'z');
  const std::string log = "prose\r\n" + line + "\r\n" + kLog;
  write_file("MAIL.LOG", log);
  line.clear();
  line.shrink_to_fit();
  EXPECT_EQ(run({"MAIL.LOG"}), ExitStatus::kOk);
  EXPECT_TRUE(read_large_file("MAIL.ORG") == log);
  std::string remainder = read_large_file("MAIL.LOG");
  EXPECT_EQ(remainder.size(), log.size() - kLog.size() + kRemainder.size());
  EXPECT_TRUE(remainder.compare(0, log.size() - kLog.size(), log, 0, log.size() - kLog.size()) ==
              0);
  EXPECT_TRUE(remainder.ends_with(kRemainder));
  EXPECT_EQ(read_file("TEST.ish"), kIsh);
}

// ---------------------------------------------------------------- crafted names

struct CraftedName {
  std::string header_name;  // what the header line names, from column 4
  std::string file;         // the ish file made in the current directory; "" for none
  bool posix_only = false;  // Windows accepts no such name: the file cannot be created there
};

const CraftedName kCraftedNames[] = {
    {"../UP.LZH", ""},  // a '.' in the name's first column names no file
    {"..\\UP.LZH", ""},
    {"a/../b.LZH", "a_.ish"},
    {"/tmp/x.LZH", "_tmp_x.ish"},
    {"\\\\srv\\x.LZH", "__srv_x.ish"},
    {"C:x.LZH", "C_x.ish"},
    {"C:\\A.LZH", "C__A.ish"},
    {"~/x.LZH", "~_x.ish"},
    {"    .LZH", "    .ish"},  // only blanks: a name like any other, here
    // Control bytes, shown and named as '_'.
    {"\x01\x1B\t\r\x7F.LZH", "_____.ish"},
    {"N\0L.LZH"s, "N_L.ish"},
    {"-rf.LZH", "_rf.ish"},
    {"$(id).LZH", "$(id).ish"},
    // 表: its second byte 0x5C is no backslash; Windows reads it as one outside code page 932.
    {"\x95\x5C.LZH", "\x95\x5C.ish", true},
    {"\x95\x5C\\.LZH", "\x95\x5C_.ish", true},
};

TEST_F(Robustness, NamesFromTheLogNeverLeaveTheCurrentDirectory) {
  for (const CraftedName& c : kCraftedNames) {
    if (c.posix_only && !testing::is_posix_system()) continue;
    ScopedTempDir fresh;
    make_dir("work");
    fs::current_path("work");
    RecordingPlatform p;
    const std::string log = "<<< " + c.header_name + " [ 1 lines]\r\n!!abc\r\n--- end (1/1)\r\n";
    write_file("MAIL.LOG", log);
    EXPECT_EQ(peltrak::run({"peltrak", "MAIL.LOG"}, p), ExitStatus::kOk) << c.file;
    std::vector<std::string> expected{"MAIL.LOG", "MAIL.ORG"};
    if (!c.file.empty()) expected.push_back(c.file);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list_dir(), expected) << c.file;
    EXPECT_EQ(list_dir(".."), std::vector<std::string>{"work"}) << c.file;
    EXPECT_EQ(read_file("MAIL.ORG"), log);
    if (c.file.empty()) {
      EXPECT_EQ(read_file("MAIL.LOG"), log + "\x1A");  // the block's lines stay in the remainder
    } else {
      EXPECT_EQ(read_file(c.file), log);
      EXPECT_NE(p.console_text.find(" Filename is [" + c.file), std::string::npos) << c.file;
    }
  }
}

// ---------------------------------------------------------------- a full disk

TEST_F(Robustness, DevFullAsTheSecondNameIsAFailedRemainder) {
  PELTRAK_SKIP_UNLESS_POSIX();
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  write_file("MAIL.LOG", kLog);
  EXPECT_EQ(run({"MAIL.LOG", "/dev/full"}), ExitStatus::kFailed);
  EXPECT_TRUE(
      warned("peltrak: I could not write the remainder to /dev/full completely (No space left on "
             "device)\n"))
      << platform.diagnostics_text;
  EXPECT_EQ(read_file("MAIL.LOG"), kLog);
  EXPECT_EQ(list_dir(), (std::vector<std::string>{"MAIL.LOG"}));
}

// ---------------------------------------------------------------- faults

// How far a failed run gets before it stops.
enum class Reach {
  kNothingOpened,   // nothing is opened for writing, and every file stays as it was
  kUndone,          // files are opened, and then the folder is left as it was
  kDecoderStarted,  // the target is replaced, and the decoder is started
};

struct Fault {
  const char* what;
  std::vector<std::string> args;        // after the command name
  void (*prepare)(RecordingPlatform&);  // the files in the folder, and the fault
  std::string told;                     // all that standard error says
  std::string console_ends;             // the last lines of the console
  Reach reach;
  std::string told_on_windows = "";  // what standard error says there, when it says more
};

// MAIL.LOG holding kLog.
void write_log() {
  write_file("MAIL.LOG", kLog);
}

// Every file and folder under the current directory, each file with its bytes.
std::vector<std::string> folder_contents() {
  std::vector<std::string> contents;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".")) {
    contents.push_back(entry.path().generic_string());
    if (entry.is_regular_file()) contents.push_back(read_file(entry.path().string()));
  }
  std::sort(contents.begin(), contents.end());
  return contents;
}

const std::string kNothingChanged =
    "peltrak: nothing was changed: the files this run made are removed, every other file is as it"
    " was, and the run can be repeated\n";
const std::string kNotFound = "\n Sorry! I can not find [MAIL.LOG] \n\n Not found ISH.COM ....\n";
const std::string kRemainderFull =
    "peltrak: I could not write the remainder to TMPFILE.TMP completely (No space left on"
    " device)\n" +
    kNothingChanged;
const std::string kIshFull =
    "peltrak: Warning: [TEST.ish] was not written completely (No space left on device)\n"
    "peltrak: not every ish file could be written completely: TEST.ish (No space left on "
    "device)\n" +
    kNothingChanged;
const std::string kReadError =
    "peltrak: I could not read [MAIL.LOG] to its end (Input/output error)\n" + kNothingChanged;
const std::string kDivided = " I divided 1 ish_file from target file. \n";
const std::string kDividedThenDecoder = kDivided + "\n";
const std::string kKept = "peltrak: the old log is kept as MAIL.ORG\n";
const std::string kNoPostingYet = " I could not find ish_file. \n";
const std::string kTarget = " Target file : MAIL.LOG \n";
const std::string kNoInterpreter =
    "peltrak: I could not start a command interpreter for \"ish *.i*\" (No such file or"
    " directory)\n";

const Fault kFaults[] = {
    // A target that cannot be read: nothing is opened for writing, nor the decoder started.
    {"target missing",
     {"MAIL.LOG", "/i"},
     [](RecordingPlatform&) {},
     "peltrak: [MAIL.LOG]: No such file or directory\n",
     kNotFound,
     Reach::kNothingOpened},
    {"target a directory",
     {"MAIL.LOG", "/i"},
     [](RecordingPlatform&) {
       make_dir("MAIL.LOG");
       write_file("MAIL.LOG/inside", "kept");
     },
     "peltrak: [MAIL.LOG]: Is a directory\n",
     kNotFound,
     Reach::kNothingOpened},
    {"target not readable",
     {"MAIL.LOG", "/i"},
     [](RecordingPlatform& p) {
       write_log();
       p.open_errors["MAIL.LOG"] = OsError{ErrorKind::kOther, "Permission denied"};
     },
     "peltrak: [MAIL.LOG]: Permission denied\n",
     kNotFound,
     Reach::kNothingOpened},
    // A second name that cannot be written is refused before a byte of the log is read: the
    // remainder would have no file to go to.
    {"second name a directory",
     {"MAIL.LOG", "OUTDIR"},
     [](RecordingPlatform&) {
       write_log();
       make_dir("OUTDIR");
       write_file("OUTDIR/inside", "kept");
     },
     "peltrak: I could not open [OUTDIR] for writing (Is a directory); nothing was read or"
     " changed\n",
     kTarget,
     Reach::kUndone},
    {"second name in no folder",
     {"MAIL.LOG", "nodir/OUT.TXT"},
     [](RecordingPlatform&) { write_log(); },
     "peltrak: I could not open [nodir/OUT.TXT] for writing (No such file or directory); nothing"
     " was read or changed\n",
     kTarget,
     Reach::kUndone},
    {"second name not writable",
     {"MAIL.LOG", "OUT.TXT"},
     [](RecordingPlatform& p) {
       write_log();
       write_file("OUT.TXT", "the user's file");
       p.open_errors["OUT.TXT"] = OsError{ErrorKind::kOther, "Permission denied"};
     },
     "peltrak: I could not open [OUT.TXT] for writing (Permission denied); nothing was read or"
     " changed\n",
     kTarget,
     Reach::kUndone},
    // A full disk: no room at all, room for part of a file, room for all but its last byte.
    {"no room for the remainder",
     {"MAIL.LOG"},
     [](RecordingPlatform& p) {
       write_log();
       p.write_room["TMPFILE.TMP"] = 0;
     },
     kRemainderFull,
     kDivided,
     Reach::kUndone},
    {"room for part of the remainder",
     {"MAIL.LOG"},
     [](RecordingPlatform& p) {
       write_log();
       p.write_room["TMPFILE.TMP"] = 10;
     },
     kRemainderFull,
     kDivided,
     Reach::kUndone},
    {"no room for the remainder's Ctrl-Z",
     {"MAIL.LOG"},
     [](RecordingPlatform& p) {
       write_log();
       p.write_room["TMPFILE.TMP"] = kRemainder.size() - 1;
     },
     kRemainderFull,
     kDivided,
     Reach::kUndone},
    {"no room for the ish file",
     {"MAIL.LOG"},
     [](RecordingPlatform& p) {
       write_log();
       p.write_room["TEST.ish"] = 0;
     },
     kIshFull,
     kDivided,
     Reach::kUndone},
    {"room for part of the ish file",
     {"MAIL.LOG"},
     [](RecordingPlatform& p) {
       write_log();
       p.write_room["TEST.ish"] = 5;
     },
     kIshFull,
     kDivided,
     Reach::kUndone},
    {"no room for the ish file's last byte",
     {"MAIL.LOG"},
     [](RecordingPlatform& p) {
       write_log();
       p.write_room["TEST.ish"] = kIsh.size() - 1;
     },
     kIshFull,
     kDivided,
     Reach::kUndone},
    // A read error before the first byte, inside the posting, and only after the last byte.
    {"read error at once",
     {"MAIL.LOG"},
     [](RecordingPlatform& p) {
       write_log();
       p.read_fails_at["MAIL.LOG"] = 0;
     },
     kReadError,
     kNoPostingYet,
     Reach::kUndone},
    {"read error inside the posting",
     {"MAIL.LOG"},
     [](RecordingPlatform& p) {
       write_log();
       p.read_fails_at["MAIL.LOG"] = 40;
     },
     kReadError,
     kDivided,
     Reach::kUndone},
    {"read error after the last byte",
     {"MAIL.LOG"},
     [](RecordingPlatform& p) {
       write_log();
       p.read_fails_at["MAIL.LOG"] = kLog.size();
     },
     kReadError,
     kDivided,
     Reach::kUndone},
    // With a second name too, nothing of the run is left.
    {"read error at once, with a second name",
     {"MAIL.LOG", "OUT.TXT"},
     [](RecordingPlatform& p) {
       write_log();
       p.read_fails_at["MAIL.LOG"] = 0;
     },
     kReadError,
     kNoPostingYet,
     Reach::kUndone},
    {"read error inside the posting, with a second name",
     {"MAIL.LOG", "OUT.TXT"},
     [](RecordingPlatform& p) {
       write_log();
       p.read_fails_at["MAIL.LOG"] = 40;
     },
     kReadError,
     kDivided,
     Reach::kUndone},
    {"read error after the last byte, with a second name",
     {"MAIL.LOG", "OUT.TXT"},
     [](RecordingPlatform& p) {
       write_log();
       p.read_fails_at["MAIL.LOG"] = kLog.size();
     },
     kReadError,
     kDivided,
     Reach::kUndone},
    // A decoder that fails, or no interpreter to start it: the separation itself stands.
    {"decoder exits with 3",
     {"MAIL.LOG", "/i"},
     [](RecordingPlatform& p) {
       write_log();
       write_file("ish.com", "");
       p.program_status = 3;
     },
     kKept + "peltrak: the decoder \"ish *.i*\" failed (exit status 3)\n",
     kDividedThenDecoder,
     Reach::kDecoderStarted},
    {"decoder killed",
     {"MAIL.LOG", "/i"},
     [](RecordingPlatform& p) {
       write_log();
       write_file("ish.com", "");
       p.program_status = 128 + 9;
     },
     kKept + "peltrak: the decoder \"ish *.i*\" failed (exit status 137)\n",
     kDividedThenDecoder,
     Reach::kDecoderStarted},
    {"no interpreter for the decoder",
     {"MAIL.LOG", "/i"},
     [](RecordingPlatform& p) {
       write_log();
       write_file("ish.com", "");
       p.program_status = -1;
     },
     kKept + kNoInterpreter,
     kDividedThenDecoder,
     Reach::kDecoderStarted,
     // Windows tries cmd.exe after command.com, and says so.
     kKept + "peltrak: command.com can not be started; using cmd.exe\n" + kNoInterpreter},
};

// True when `p` opened any file for writing.
bool opened_for_writing(const RecordingPlatform& p) {
  return std::any_of(p.log.begin(), p.log.end(),
                     [](const std::string& entry) { return entry.starts_with("open_write"); });
}

// True when `p` was asked to start a program.
bool started_a_program(const RecordingPlatform& p) {
  return std::any_of(p.log.begin(), p.log.end(),
                     [](const std::string& entry) { return entry.starts_with("run "); });
}

// Whatever goes wrong, the run fails, says why on standard error, and leaves every line of
// the user's text where it was or where the run put it.
TEST_F(Robustness, AFaultFailsTheRunAndLosesNothing) {
  for (const Fault& c : kFaults) {
    ScopedTempDir fresh;
    RecordingPlatform p;
    c.prepare(p);
    std::vector<std::string> args{"peltrak"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> before = folder_contents();
    EXPECT_EQ(peltrak::run(args, p), ExitStatus::kFailed) << c.what;
    bool said_more = !testing::is_posix_system() && !c.told_on_windows.empty();
    EXPECT_EQ(p.diagnostics_text, said_more ? c.told_on_windows : c.told) << c.what;
    EXPECT_TRUE(p.console_text.ends_with(c.console_ends)) << c.what << ": " << p.console_text;
    EXPECT_EQ(opened_for_writing(p), c.reach != Reach::kNothingOpened) << c.what;
    EXPECT_EQ(started_a_program(p), c.reach == Reach::kDecoderStarted) << c.what;
    if (c.reach != Reach::kDecoderStarted) {
      EXPECT_EQ(folder_contents(), before) << c.what;
    } else {
      EXPECT_EQ(read_file("MAIL.ORG"), kLog) << c.what;
      EXPECT_EQ(read_file("MAIL.LOG"), kRemainder) << c.what;
      EXPECT_EQ(read_file("TEST.ish"), kIsh) << c.what;
    }
  }
}

}  // namespace
}  // namespace peltrak
