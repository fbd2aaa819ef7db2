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

TEST(ShiftJisTexts, LeadBytesAtTheEdgesOfTheirRangesBeginRealCharacters) {
  struct Case { std::string text, bytes; bool double_byte; };
  const Case cases[] = {
      {"　", "81 40", true},  // the first lead byte of the first range
      {"檗", "9F 40", true},  // the last
      {"歃", "9F 5C", true},  // a '\' as the second byte
      {"漾", "E0 40", true},  // the first of the second range
      {"濬", "E0 5C", true},
      {"熙", "EA A4", true},
      {"黑", "FC 4B", true},  // the last lead byte of CP932
      {"~", "7E", false},     // just below the first range
      {"｡", "A1", false},     // half-width katakana, between the ranges
      {"ﾟ", "DF", false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.text, test::from_hex(c.bytes)) << c.bytes;
    EXPECT_EQ(is_sjis_lead_byte(c.text[0]), c.double_byte) << c.bytes;
    if (c.double_byte) {
      EXPECT_TRUE(is_sjis_trail_at(c.text, 1)) << c.bytes;
    }
  }
  EXPECT_FALSE(is_sjis_trail_at("A\\", 1));
  EXPECT_FALSE(is_sjis_trail_at("｡\\", 1));
}

}  // namespace
}  // namespace veldmor
