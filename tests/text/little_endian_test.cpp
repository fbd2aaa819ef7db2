#include "text/little_endian.h"

#include <array>
#include <gtest/gtest.h>
#include <string_view>

namespace veldmor {
namespace {

TEST(LittleEndian, LowByteFirstAtTheOffsetAndNothingElseTouched) {
  std::array<char, 4> bytes{'a', 'b', 'c', 'd'};
  write_le16(bytes, 1, 0xFE12);
  EXPECT_EQ(std::string_view(bytes.data(), bytes.size()), std::string_view("a\x12\xFE" "d", 4));
  EXPECT_EQ(read_le16(std::string_view(bytes.data(), bytes.size()), 1), 0xFE12);
  // High bytes are not sign-extended into the other half.
  EXPECT_EQ(read_le16("\xFF\x80", 0), 0x80FF);
  EXPECT_EQ(read_le16(std::string_view("\x17\x24\x00\x00", 4), 0), 0x2417);
}

}  // namespace
}  // namespace veldmor
