// The run's record of its created files: it answers as a plain set of names would, through
// its growth, its drops and the rebuilds these bring, and it empties on a clear and on a
// removal of all it holds.
#include "staging/created_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace peltrak {
namespace {

// The names held, sorted, to compare with a set.
std::vector<std::string> sorted_names(const CreatedFiles& files) {
  std::vector<std::string> names = files.names();
  std::sort(names.begin(), names.end());
  return names;
}

// Checks that `files` holds exactly the names of `model`.
void expect_same(const CreatedFiles& files, const std::set<std::string>& model) {
  EXPECT_EQ(files.size(), model.size());
  EXPECT_EQ(sorted_names(files), std::vector<std::string>(model.begin(), model.end()));
}

TEST(CreatedFiles, AnswersAsASetThroughManyAddsDropsAndReadds) {
  CreatedFiles files;
  std::set<std::string> model;
  EXPECT_FALSE(files.holds("A.ish"));
  files.drop("A.ish");  // nothing held: nothing happens
  // Names added, some twice, every third dropped, some dropped and added again: the table
  // grows and is rebuilt over dropped slots many times.
  for (int i = 0; i < 5000; ++i) {
    std::string name = "DOC" + std::to_string(i % 3000) + ".i0" + std::to_string(i % 7);
    files.add(name);
    model.insert(name);
    if (i % 3 == 0) {
      files.drop(name);
      model.erase(name);
    }
    if (i % 11 == 0) {
      files.add(name);
      model.insert(name);
    }
  }
  expect_same(files, model);
  for (const std::string& name : {std::string("DOC2.i02"), std::string("DOC3.i03"),
                                  std::string("DOC12.i05"), std::string("nowhere.ish")})
    EXPECT_EQ(files.holds(name), model.count(name) != 0) << name;
  files.add("");  // the empty name too is a name like another
  EXPECT_TRUE(files.holds(""));
}

TEST(CreatedFiles, HoldsNamesLongerThanItsStringsAndAsManyAsFillManyOfThem) {
  CreatedFiles files;
  std::set<std::string> model;
  const std::string long_name(70000, 'x');  // longer than one of its 64 KiB strings
  for (int i = 0; i < 20000; ++i) {         // some 400 KiB of names: several strings
    std::string name = "folder/NAME" + std::to_string(i) + ".ish";
    if (i == 5 || i == 12346) name = long_name + std::to_string(i);
    files.add(name);
    model.insert(name);
    if (i % 5 == 0) {  // rebuilds that copy the names held
      files.drop(name);
      model.erase(name);
    }
  }
  expect_same(files, model);
  EXPECT_TRUE(files.holds(long_name + "12346"));
  EXPECT_FALSE(files.holds(long_name + "5"));
  EXPECT_TRUE(files.holds("folder/NAME19999.ish"));
}

TEST(CreatedFiles, EmptiesOnAClearAndOnARemovalOfAllItHolds) {
  CreatedFiles files;
  for (int i = 0; i < 100; ++i) files.add("F" + std::to_string(i) + ".ish");
  files.drop("F7.ish");
  std::set<std::string> removed;
  files.remove_all([&removed](const std::string& name) { removed.insert(name); });
  EXPECT_EQ(removed.size(), 99u);
  EXPECT_EQ(removed.count("F7.ish"), 0u);
  EXPECT_EQ(removed.count("F99.ish"), 1u);
  EXPECT_EQ(files.size(), 0u);
  EXPECT_FALSE(files.holds("F1.ish"));
  files.add("AGAIN.ish");
  EXPECT_TRUE(files.holds("AGAIN.ish"));
  files.clear();
  expect_same(files, {});
  files.add("AFTER.ish");
  expect_same(files, {"AFTER.ish"});
}

}  // namespace
}  // namespace peltrak
