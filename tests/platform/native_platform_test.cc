// The real platform: names compared without regard to case, a rename that never
// replaces, and the same-file test.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace peltrak {
namespace {

using testing::read_file;
using testing::ScopedTempDir;
using testing::write_file;

TEST(NativePlatform, ExistenceIgnoresCaseAndSeesDirectories) {
  ScopedTempDir dir;
  std::unique_ptr<Platform> platform = make_native_platform();
  write_file("MAIL.ORG", "x");
  testing::make_dir("sub/FOO.i01");
  EXPECT_TRUE(platform->exists("mail.org"));
  EXPECT_TRUE(platform->exists("MAIL.ORG"));
  EXPECT_TRUE(platform->exists("sub/foo.I01"));
  EXPECT_FALSE(platform->exists("MAIL.^00"));
  // Files the platform itself creates are seen at once, in any case.
  OsError error;
  ASSERT_TRUE(platform->open_write("MAIL.^00", OpenMode::kExclusive, &error));
  EXPECT_TRUE(platform->exists("mail.^00"));
  EXPECT_EQ(platform->find_entry(".", "Mail.Org"), "./MAIL.ORG");
}

TEST(NativePlatform, RenameNeverReplaces) {
  ScopedTempDir dir;
  std::unique_ptr<Platform> platform = make_native_platform();
  write_file("A", "a");
  write_file("B", "b");
  EXPECT_EQ(platform->rename_noreplace("A", "B").kind, ErrorKind::kExists);
  EXPECT_EQ(read_file("A"), "a");
  EXPECT_EQ(read_file("B"), "b");
  EXPECT_EQ(platform->rename_noreplace("MISSING", "C").kind, ErrorKind::kNotFound);
  EXPECT_FALSE(platform->rename_noreplace("A", "C").failed());
  EXPECT_EQ(read_file("C"), "a");
  EXPECT_FALSE(platform->exists("A"));
}

TEST(NativePlatform, ExclusiveOpenRefusesATakenName) {
  ScopedTempDir dir;
  std::unique_ptr<Platform> platform = make_native_platform();
  write_file("TMPFILE.TMP", "kept");
  OsError error;
  EXPECT_EQ(platform->open_write("TMPFILE.TMP", OpenMode::kExclusive, &error), nullptr);
  EXPECT_EQ(error.kind, ErrorKind::kExists);
  EXPECT_EQ(read_file("TMPFILE.TMP"), "kept");
}

TEST(NativePlatform, SameFileByIdentityOrByFoldedName) {
  ScopedTempDir dir;
  std::unique_ptr<Platform> platform = make_native_platform();
  write_file("MAIL.LOG", "x");
  testing::make_dir("sub");
  EXPECT_TRUE(platform->same_file("MAIL.LOG", "./MAIL.LOG"));
  EXPECT_TRUE(platform->same_file("MAIL.LOG", "sub/../MAIL.LOG"));
  EXPECT_TRUE(platform->same_file("MAIL.LOG", "mail.log"));  // not there, but the same name
  EXPECT_FALSE(platform->same_file("MAIL.LOG", "sub/mail.log"));
  EXPECT_FALSE(platform->same_file("MAIL.LOG", "OUT.TXT"));
}

TEST(NativePlatform, ReadingADirectoryFails) {
  ScopedTempDir dir;
  std::unique_ptr<Platform> platform = make_native_platform();
  testing::make_dir("LOGDIR");
  OsError error;
  EXPECT_EQ(platform->open_read("LOGDIR", &error), nullptr);
  EXPECT_EQ(error.kind, ErrorKind::kIsDirectory);
  EXPECT_EQ(platform->open_read("MISSING", &error), nullptr);
  EXPECT_EQ(error.kind, ErrorKind::kNotFound);
}

}  // namespace
}  // namespace peltrak
