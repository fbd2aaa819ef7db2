// Literals in *_texts files are compiled to Shift-JIS (CP932) bytes.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "text/sjis.h"

namespace veldmor {
namespace {

TEST(ShiftJisTexts, LiteralsAreCompiledToCp932Bytes) {
  EXPECT_EQ(std::string("会議室"), test::from_hex("89 EF 8B 63 8E BA"));
  EXPECT_EQ(std::string("　（）★～"), test::from_hex("81 40 81 69 81 6A 81 9A 81 60"));
  EXPECT_EQ(std::string("\\"), test::from_hex("5C"));
}

TEST(ShiftJisTexts, LeadBytesAreTheTwoRanges) {
  for (int b = 0; b < 256; ++b) {
    bool expected = (b >= 0x80 && b <= 0x9F) || b >= 0xE0;
    EXPECT_EQ(is_sjis_lead_byte(static_cast<unsigned char>(b)), expected) << b;
  }
  EXPECT_TRUE(is_sjis_trail_at("\x95\\", 1));
  EXPECT_FALSE(is_sjis_trail_at("A\\", 1));
}

}  // namespace
}  // namespace veldmor
