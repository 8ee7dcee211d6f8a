// The index of names without regard to case that the folder listing, the ish files of a
// pass and its multi-volume postings keep: one number per name in the order added, the
// spelling first added, and every name still found after the table has grown many times.
#include <gtest/gtest.h>

#include <string>

#include "names/names.h"

namespace peltrak {
namespace {

TEST(FoldedIndex, NumbersEachNameOnceWhateverItsCase) {
  FoldedIndex index;
  EXPECT_EQ(index.find("GAME.ish"), -1);
  bool added = false;
  EXPECT_EQ(index.insert("GAME.ish", &added), 0u);
  EXPECT_TRUE(added);
  EXPECT_EQ(index.insert("game.ISH", &added), 0u);
  EXPECT_FALSE(added);
  EXPECT_EQ(index.name(0), "GAME.ish");  // as first spelled
  // Only A to Z have a case: a Shift-JIS name and one differing in another byte are others.
  EXPECT_EQ(index.insert("\x95\x5C.ish"), 1u);
  EXPECT_EQ(index.find("\x95\x7C.ish"), -1);
  EXPECT_EQ(index.insert(""), 2u);  // an empty name is a name too
  EXPECT_EQ(index.find(""), 2);
  EXPECT_EQ(index.size(), 3u);
}

TEST(FoldedIndex, FindsEveryNameAfterGrowing) {
  FoldedIndex index;
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(index.insert("F" + std::to_string(i) + ".ish"), i);
  for (int i = 0; i < 5000; ++i) {
    std::string name = "f" + std::to_string(i) + ".ISH";
    ASSERT_EQ(index.find(name), i) << name;
    EXPECT_EQ(index.name(static_cast<std::uint32_t>(i)), "F" + std::to_string(i) + ".ish");
  }
  EXPECT_EQ(index.find("F5000.ish"), -1);
}

}  // namespace
}  // namespace peltrak
