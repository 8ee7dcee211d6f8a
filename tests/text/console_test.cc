// The console: standard output buffered, and the program's own warnings on standard error,
// one line each, after what was written before them.
#include "text/console.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/memory_streams.h"

namespace peltrak {
namespace {

// Standard output and standard error in one string, in the order they were handed on.
struct Screen {
  std::string text;
  StringConsoleSink out{&text};
  StringSink err{&text};
};

TEST(Console, AWarningIsOneLineAfterTheTextWrittenBeforeIt) {
  Screen screen;
  {
    Console console(screen.out, &screen.err);
    console.write(" one\n");
    console.warn("first");
    console.write(" Filename is [A.ish] .");
    // Given in the middle of a console line, it waits for the line's end.
    console.warn("Warning: [%s] can not be created (%s)", "B.ish", "Is a directory");
    console.write(" Line number of ish_file is     1 lines.\n");
    console.write(" Filename is [C.ish] .");
    console.warn("at the end");
  }
  EXPECT_EQ(screen.text,
            " one\npeltrak: first\n"
            " Filename is [A.ish] . Line number of ish_file is     1 lines.\n"
            "peltrak: Warning: [B.ish] can not be created (Is a directory)\n"
            " Filename is [C.ish] .peltrak: at the end\n");
}

TEST(Console, WarningsGoNowhereWithoutStandardError) {
  Screen screen;
  {
    Console console(screen.out);
    console.write("text");
    console.warn("lost");
  }
  EXPECT_EQ(screen.text, "text");
}

TEST(Console, ALongMessageIsWrittenWhole) {
  Screen screen;
  std::string name(5000, 'x');
  {
    Console console(screen.out, &screen.err);
    console.printf("[%s]", name.c_str());
    console.warn("%s", name.c_str());
  }
  EXPECT_EQ(screen.text, "[" + name + "]peltrak: " + name + "\n");
}

}  // namespace
}  // namespace peltrak
