#include "platform/wide_text.h"

#include <gtest/gtest.h>

namespace veldmor {
namespace {

TEST(WideText, StrictBothWaysWithoutBestFit) {
  EXPECT_EQ(cp932_to_wide("\x83\x5C\x95\x5C"), std::wstring(L"\u30BD\u8868"));
  EXPECT_EQ(wide_to_cp932(L"\u30BD\u8868"), std::string("\x83\x5C\x95\x5C"));
  EXPECT_EQ(wide_to_cp932(L"\uFF71"), std::string("\xB1"));  // half-width katakana: one byte
  EXPECT_FALSE(cp932_to_wide("\x83"));          // a lead byte alone
  EXPECT_FALSE(cp932_to_wide("\x85\x40"));      // unassigned
  EXPECT_FALSE(wide_to_cp932(L"\u00e9"));       // best fit would give "e"
  EXPECT_FALSE(wide_to_cp932(L"\U0001F600"));   // outside the code page
  EXPECT_FALSE(wide_to_bytes(65001, std::wstring(1, L'\xD800')));  // a lone surrogate
  EXPECT_EQ(wide_to_bytes(65001, L"\u30BD"), std::string("\xE3\x82\xBD"));
}

TEST(WideText, ShownTextMarksBadBytesAndCarriesACutCharacter) {
  std::string carry;
  EXPECT_EQ(cp932_to_wide_shown("A\x83", carry, false), L"A");
  EXPECT_EQ(carry, "\x83");
  EXPECT_EQ(cp932_to_wide_shown("\x5C" "B", carry, false), L"\u30BD" L"B");
  EXPECT_EQ(carry, "");
  EXPECT_EQ(cp932_to_wide_shown("\x85\x40Z", carry, false), L"\uFFFD@Z");
  EXPECT_EQ(cp932_to_wide_shown("\x83", carry, true), L"\uFFFD");
  EXPECT_EQ(carry, "");
}

}  // namespace
}  // namespace veldmor
