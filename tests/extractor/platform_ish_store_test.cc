// The ish store over the real platform, with and without writers: a name the pass asks
// about again and again before it opens it is tested on the file system once, and counts
// as taken from its open on.
#include "extractor/platform_ish_store.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/forwarding_platform.h"
#include "staging/created_files.h"
#include "staging/new_texts.h"
#include "tests/support/memory_streams.h"
#include "tests/support/temp_dir.h"
#include "text/console.h"
#include "text/write_pool.h"

namespace peltrak {
namespace {

// The real platform, counting the questions whether a name exists.
class CountingPlatform : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  bool exists(const std::string& path) override {
    ++asked[path];
    return target().exists(path);
  }
  std::map<std::string, int> asked;
};

class PlatformIshStoreTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  testing::ScopedTempDir dir_;
  CountingPlatform platform_{make_native_platform()};
  std::string console_text_;
  StringConsoleSink console_sink_{&console_text_};
  Console console_{console_sink_};
  CreatedFiles created_;
  NewTexts new_texts_{platform_, created_, false};
  WritePool pool_{GetParam(), 64};
  PlatformIshStore store_{platform_, "LOG.TXT", "OUT.TXT",
                          IshFilesOfRun{created_, new_texts_, console_, pool_}};
};

TEST_P(PlatformIshStoreTest, AMissingNameIsTestedOnceUntilItIsOpenedAndTakenFromThen) {
  for (int ask = 0; ask < 3; ++ask) EXPECT_FALSE(store_.exists("NEW.ISH"));
  EXPECT_EQ(platform_.asked["NEW.ISH"], 1);

  Result<std::unique_ptr<ByteSink>> sink = store_.open("NEW.ISH", OpenMode::kTruncate);
  ASSERT_TRUE(sink.ok()) << sink.error().message;
  EXPECT_TRUE(store_.exists("NEW.ISH"));  // while it is being made
  EXPECT_TRUE(store_.exists("new.ish"));
  EXPECT_FALSE(sink.value()->close().failed());
  EXPECT_TRUE(store_.exists("NEW.ISH"));
  EXPECT_TRUE(testing::file_exists("NEW.ISH"));
}

INSTANTIATE_TEST_SUITE_P(Writers, PlatformIshStoreTest, ::testing::Values(0, 2));

}  // namespace
}  // namespace peltrak
