// The console's buffer: a text that is known only later keeps its place.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory_streams.h"

namespace peltrak {
namespace {

TEST(Console, ATextKnownLaterKeepsItsPlaceAndIsAskedForAtTheFlush) {
  std::string shown;
  StringConsoleSink sink(&shown);
  Console console(sink);
  int asked = 0;
  console.write("one ");
  console.write_later([&asked] {
    ++asked;
    return std::string("two ");
  });
  console.write_later([&asked] {
    ++asked;
    return std::string();
  });  // nothing to tell
  console.write("three");
  EXPECT_EQ(asked, 0);
  console.flush();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(shown, "one two three");
  console.write_later([] { return std::string(" four"); });
  console.flush();
  EXPECT_EQ(shown, "one two three four");
}

}  // namespace
}  // namespace peltrak
