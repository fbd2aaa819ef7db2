// Escapes of control bytes in names and fields shown on a line.
#include "text/escaped_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace veldmor {
namespace {

using test::from_hex;

TEST(ListingField, EscapesWhatWouldBreakTheLineAndKeepsDoubleByteCharactersWhole) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"plain text", "plain text"},
      {"a\tb", "a\\tb"},
      {"line\r\nend", "line\\r\\nend"},
      {"C:\\LOG", "C:\\\\LOG"},
      {std::string("\x01\x1F\x7F", 3), "\\x01\\x1F\\x7F"},
      {std::string("a\0b", 3), "a\\x00b"},
      // 表 and ソ end in 0x5C: the pair stays as it is.
      {from_hex("95 5C 83 5C"), from_hex("95 5C 83 5C")},
      // A lead byte without its second byte, at the end or before a tab.
      {from_hex("41 82"), "A\\x82"},
      {from_hex("82 09 41"), "\\x82\\tA"},
      {from_hex("E0 7F"), "\\xE0\\x7F"},
      // Half-width katakana are single bytes.
      {from_hex("B1 B2 5C"), from_hex("B1 B2") + "\\\\"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_listing_field(c.bytes), c.shown) << c.shown;
}

}  // namespace
}  // namespace veldmor
