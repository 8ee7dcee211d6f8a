// The platforms built on another: a read-forwarding one passes on no call that changes
// anything on disk, so a class built on it must decide each, and a forwarding one passes on
// everything.
#include "platform/forwarding_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "tests/support/temp_dir.h"

namespace peltrak {
namespace {

// Decides every call that changes anything, and nothing else.
class RefusesEveryChange : public ReadForwardingPlatform {
 public:
  using ReadForwardingPlatform::ReadForwardingPlatform;
  void limit_new_files_to(const std::string&) override {}
  OsError copy_permissions(const std::string&, const std::string&) override { return refused(); }
  Result<std::unique_ptr<ByteSink>> open_write(const std::string&, OpenMode) override {
    return refused();
  }
  Result<std::unique_ptr<ByteSink>> open_disk_file(const std::string&, OpenMode) override {
    return refused();
  }
  OsError rename_noreplace(const std::string&, const std::string&) override { return refused(); }
  OsError copy_to_new_file(const std::string&, const std::string&) override { return refused(); }
  OsError remove_file(const std::string&) override { return refused(); }
  Result<std::unique_ptr<JournalFile>> create_journal(const std::string&) override {
    return refused();
  }
  Result<int> run_program(const std::string&, const std::vector<std::string>&) override {
    return refused();
  }
  void handle_interruptions(UncommittedFiles*) override {}

 private:
  static OsError refused() { return {ErrorKind::kOther, "refused"}; }
};

static_assert(std::is_abstract_v<ReadForwardingPlatform>,
              "a read-forwarding platform must leave the calls that change anything undecided");
static_assert(!std::is_abstract_v<RefusesEveryChange>,
              "those calls are the only ones a read-forwarding platform leaves undecided");
static_assert(!std::is_abstract_v<ForwardingPlatform>);

TEST(ReadForwardingPlatform, ReadsThroughAndChangesNothingItDoesNotDecide) {
  testing::ScopedTempDir dir;
  RefusesEveryChange platform(make_native_platform());
  EXPECT_EQ(platform.kind_of(dir.path()), FileKind::kDirectory);
  std::string file = platform.join_path(dir.path(), "NEW.ish");
  EXPECT_TRUE(platform.open_write(file, OpenMode::kTruncate).error().failed());
  EXPECT_FALSE(platform.exists(file));
}

}  // namespace
}  // namespace peltrak
