// The choice of the Windows console's encoding and of the way to write to a standard
// handle, and the line ends of MS-DOS text mode.
#include "windows_cli/console_encoding.h"

#include <gtest/gtest.h>

namespace peltrak {
namespace {

// A console gets what its code page shows; a file or a pipe always gets Shift-JIS.
TEST(WindowsConsoleEncoding, FollowsTheCodePageOfARealConsole) {
  EXPECT_EQ(windows_console_encoding(true, 932), ConsoleEncoding::kShiftJis);
  EXPECT_EQ(windows_console_encoding(true, 65001), ConsoleEncoding::kUtf8);
  EXPECT_EQ(windows_console_encoding(true, 437), ConsoleEncoding::kWide);
  EXPECT_EQ(windows_console_encoding(false, 65001), ConsoleEncoding::kShiftJis);
  EXPECT_EQ(windows_console_encoding(false, 437), ConsoleEncoding::kShiftJis);
}

// What a standard handle gets: a file or a pipe CR LF, a console of another code page than
// the ANSI one converted text, any other console the bytes.
TEST(WindowsTextOutput, DependsOnTheHandleAndBothCodePages) {
  EXPECT_EQ(windows_text_output(false, 0, 1252), WindowsTextOutput::kTextFile);
  EXPECT_EQ(windows_text_output(true, 1252, 1252), WindowsTextOutput::kBytes);
  EXPECT_EQ(windows_text_output(true, 932, 932), WindowsTextOutput::kBytes);
  EXPECT_EQ(windows_text_output(true, 437, 1252), WindowsTextOutput::kWide);
  EXPECT_EQ(windows_text_output(true, 65001, 932), WindowsTextOutput::kWide);
}

TEST(WithDosLineEnds, PutsACarriageReturnBeforeEveryLineFeed) {
  EXPECT_EQ(with_dos_line_ends("\n Target file : A \n\n"), "\r\n Target file : A \r\n\r\n");
  EXPECT_EQ(with_dos_line_ends("a\r\nb"), "a\r\r\nb");  // as text mode: every LF
  EXPECT_EQ(with_dos_line_ends("no end"), "no end");
}

}  // namespace
}  // namespace peltrak
