// Splitting a command line by the rules of a Windows program's start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/CString.h"
#include "os/CommandLine.h"
#include "os/Encoding.h"

namespace {

using Args = std::vector<std::string>;

struct SplitCase {
  const char* line;
  Args expected;
};

TEST(CommandLineTest, SplitsByTheWindowsRules) {
  const SplitCase cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"prog", {"prog"}},
      {"  prog  a   b ", {"prog", "a", "b"}},
      {"prog\ta\tb", {"prog", "a", "b"}},
      // The program: quotes group, backslashes are plain.
      {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
      {"c:\\dir\\\"x y\" z", {"c:\\dir\\\"x", "y z"}},
      // Later arguments: quotes group and vanish.
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p \"\"", {"p", ""}},
      // Backslashes before a quote.
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},
      {"p a\\\"b", {"p", "a\"b"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},
      {"p a\\\\b", {"p", "a\\\\b"}},
      {"p c:\\dir\\", {"p", "c:\\dir\\"}},
      // A doubled quote inside quotes is one literal quote.
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      // An unclosed quote runs to the end.
      {"p \"a b", {"p", "a b"}},
      // No shell meaning of any kind.
      {"p a;rm -rf x|y $(z) `w` > f", {"p", "a;rm", "-rf", "x|y", "$(z)", "`w`", ">", "f"}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(c.expected, SplitCommandLine(c.line)) << c.line;
}

TEST(CommandLineTest, DoubleByteCharactersAreTakenWhole) {
  // A character whose trail byte is 0x5C (GBK 0x95 0x5C).
  const std::string tableChar = "\x95\x5c";
  const std::string line = "p " + tableChar + "\" x\"";
  // The 0x5C is a trail byte, not a backslash: the quote that follows it
  // opens a quoted part.
  EXPECT_EQ((Args{"p", tableChar + " x"}), SplitCommandLine(line));
  const std::string chinese = GbkFromUtf8("中文").str();
  EXPECT_EQ((Args{chinese, "\"" + chinese}), SplitCommandLine(chinese + " \\\"" + chinese));
}

}  // namespace
