#include "text/char_class.h"

#include <cctype>
#include <gtest/gtest.h>

namespace veldmor {
namespace {

// Every byte, as the C locale's classification takes it (the program never
// sets a locale for these tests).
TEST(CharClass, AgreesWithTheCLocaleOnEveryByte) {
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    SCOPED_TRACE(b);
    EXPECT_EQ(is_digit(c), std::isdigit(b) != 0);
    EXPECT_EQ(is_white(c), std::isspace(b) != 0);
    EXPECT_EQ(is_blank(c), std::isblank(b) != 0);
  }
}

}  // namespace
}  // namespace veldmor
