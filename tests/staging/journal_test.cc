// The journal's records: each kind read back as written, whatever bytes a name holds; a last
// record cut short at any byte, and a damaged one, end the reading with every whole record
// before them; what the records say of their run. The journal on disk: made on the first
// file, locked while it is open (a second run finds it so), removed at its end.
#include "staging/journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace peltrak {
namespace {

// A record of `kind` for `path`.
JournalRecord record(RecordKind kind, std::string path = {}) {
  JournalRecord r;
  r.kind = kind;
  r.path = std::move(path);
  return r;
}

// A name holding every byte but none: NUL, LF, CR, the bytes above 0x7F.
std::string every_byte() {
  std::string name;
  for (int b = 0; b < 256; ++b) name.push_back(static_cast<char>(b));
  return name;
}

// One record of each kind.
std::vector<JournalRecord> one_of_each() {
  JournalRecord start = record(RecordKind::kStart);
  start.time = 1234567890123456789;
  JournalRecord made = record(RecordKind::kCreated, "/tmp/x/" + every_byte());
  made.identity = {0xFFFFFFFFFFFFFFFFu, 42};
  JournalRecord commit = record(RecordKind::kCommit);
  commit.steps = {
      {StepKind::kNewText, "/d/.peltrak-ab\ncd", "/d/GAME.ish", std::nullopt},
      {StepKind::kBackup, "/d/MAIL.LOG", "/d/MAIL.ORG", FileIdentity{7, 8}},
      {StepKind::kRemainder, "/d/TMPFILE.TMP", std::string("/d/a\0b", 6), std::nullopt}};
  return {start, record(RecordKind::kCreating, "/tmp/x/" + every_byte()), made, commit,
          record(RecordKind::kDone)};
}

std::string encoded(const std::vector<JournalRecord>& records) {
  std::string bytes;
  for (const JournalRecord& r : records) bytes += encode_record(r);
  return bytes;
}

TEST(JournalRecords, EachKindIsReadBackAsItWasWritten) {
  JournalReading reading = read_records(encoded(one_of_each()));
  EXPECT_EQ(reading.end, JournalReading::End::kWhole);
  EXPECT_EQ(reading.records, one_of_each());
}

TEST(JournalRecords, ALastRecordCutShortAtAnyByteLeavesTheWholeOnesBeforeIt) {
  std::vector<JournalRecord> records = one_of_each();
  std::string whole_but_last = encoded({records.begin(), records.end() - 2});
  std::string last = encode_record(records[3]);  // the commit record
  for (std::size_t cut = 1; cut < last.size(); ++cut) {
    JournalReading reading = read_records(whole_but_last + last.substr(0, cut));
    EXPECT_EQ(reading.end, JournalReading::End::kCutShort) << cut;
    EXPECT_EQ(reading.records.size(), 3u) << cut;
  }
}

TEST(JournalRecords, ADamagedRecordEndsTheReadingAndIsNotTakenForAnything) {
  std::vector<JournalRecord> records = one_of_each();
  std::string first = encode_record(records[0]);
  std::string second = encode_record(records[1]);
  std::string rest = encoded({records.begin() + 2, records.end()});
  // A byte changed in its name, its length or its kind; an unknown kind with a right checksum.
  for (std::size_t at : {second.size() - 6, std::size_t{1}, std::size_t{0}}) {
    std::string damaged = second;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    JournalReading reading = read_records(first + damaged + rest);
    EXPECT_NE(reading.end, JournalReading::End::kWhole) << at;
    EXPECT_EQ(reading.records.size(), 1u) << at;
  }
  std::string unknown = encode_record(records[4]);
  unknown[0] = 'Z';
  EXPECT_EQ(read_records(first + unknown).end, JournalReading::End::kDamaged);
}

TEST(JournalRecords, TellWhatTheRunMadeAndWhetherItsCommitBegan) {
  std::vector<JournalRecord> records = one_of_each();
  records.insert(records.begin() + 2, record(RecordKind::kCreating, "/d/B"));
  records.insert(records.begin() + 3, records[1]);  // a name noted twice is listed once
  EarlierRun run = earlier_run_of(read_records(encoded(records)));
  EXPECT_TRUE(run.is_journal);
  EXPECT_EQ(run.started, 1234567890123456789);
  EXPECT_EQ(run.listed, (std::vector<std::string>{"/tmp/x/" + every_byte(), "/d/B"}));
  ASSERT_EQ(run.made.count("/tmp/x/" + every_byte()), 1u);
  EXPECT_EQ(run.made.at("/tmp/x/" + every_byte()).file, 42u);
  EXPECT_TRUE(run.commit_begun);
  EXPECT_EQ(run.steps.size(), 3u);
  EXPECT_TRUE(run.done);
  // A file that does not begin with a start record is no journal.
  EXPECT_FALSE(
      earlier_run_of(read_records(encoded({records.begin() + 1, records.end()}))).is_journal);
}

TEST(Journal, IsMadeOnTheFirstFileLockedWhileOpenAndRemovedAtItsEnd) {
  testing::ScopedTempDir dir;
  std::unique_ptr<Platform> platform = make_native_platform();
  {
    Journal journal(*platform);
    EXPECT_FALSE(testing::file_exists(kJournalName));
    ASSERT_FALSE(journal.creating("A.ish").failed());
    testing::write_file("A.ish", "");
    ASSERT_FALSE(journal.created("A.ish").failed());
    ASSERT_TRUE(testing::file_exists(kJournalName));
    // Another run here finds it locked, and can make no journal of its own.
    EXPECT_EQ(platform->open_journal(kJournalName).error().kind, ErrorKind::kLocked);
    Journal other(*platform);
    OsError refused = other.creating("B.ish");
    EXPECT_EQ(refused.kind, ErrorKind::kLocked);
    EXPECT_EQ(refused.message, "another run is working in this folder");
    ASSERT_FALSE(journal.commit_begins({}).failed());
    EarlierRun run = earlier_run_of(read_records(testing::read_file(kJournalName)));
    std::string absolute = platform->join_path(platform->current_directory(), "A.ish");
    EXPECT_EQ(run.listed, std::vector<std::string>{absolute});
    Result<FileStamp> stamp = platform->stamp_of("A.ish");
    EXPECT_EQ(run.made.at(absolute), (FileIdentity{stamp.value().device, stamp.value().file}));
    EXPECT_TRUE(run.commit_begun);
    EXPECT_FALSE(journal.finish().failed());
    EXPECT_FALSE(testing::file_exists(kJournalName));
    // Once over, it takes no more records.
    EXPECT_TRUE(journal.creating("C.ish").failed());
  }
  EXPECT_EQ(testing::list_dir(), std::vector<std::string>{"A.ish"});
}

}  // namespace
}  // namespace peltrak
