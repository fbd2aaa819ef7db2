/*
 * Calls read_text_line until it returns false and compares the pieces it yielded, covering line
 * ends, the length limit and NUL bytes.
 */
#include "text/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldmor {
namespace {

std::vector<std::string> pieces(const std::string& text, std::size_t limit) {
  TextReader reader{text};
  std::vector<std::string> out;
  std::string line;
  while (read_text_line(reader, limit, line)) out.push_back(line);
  EXPECT_TRUE(line.empty());
  return out;
}

TEST(TextLines, PiecesOfAtMostTheLimitEndingAfterTheLineEnd) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(pieces("ab\ncd", 99), (Lines{"ab\n", "cd"}));
  EXPECT_EQ(pieces("abcdef\n\n", 4), (Lines{"abcd", "ef\n", "\n"}));
  EXPECT_EQ(pieces("", 4), Lines{});
  // A NUL ends a piece's text; the next piece starts where it would anyway.
  EXPECT_EQ(pieces(std::string("ab\0cd\nef\n", 9), 99), (Lines{"ab", "ef\n"}));
  // The limit counts raw bytes: the first piece uses up a, NUL, b and c but shows only "a", so the
  // next starts at d.
  EXPECT_EQ(pieces(std::string("a\0bcdef\n", 8), 4), (Lines{"a", "def\n"}));
  EXPECT_EQ(pieces(std::string("\0\n", 2), 99), Lines{""});
}

}  // namespace
}  // namespace veldmor
