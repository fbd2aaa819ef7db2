/*
 * Checks that leading_decimal skips white space, takes one sign, stops at the first non-digit,
 * gives 0 where no number starts, and clamps values outside int to INT_MAX or INT_MIN.
 */
#include "text/leading_decimal.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace veldmor {
namespace {

TEST(LeadingDecimal, ReadsLikeStrtolInTheCLocale) {
  struct Case { std::string text; int value; };
  const Case cases[] = {
      {"12", 12},        {" \t\n-12x", -12}, {"+7", 7},   {"05", 5},
      {"", 0},           {"ab", 0},          {"-", 0},    {"- 5", 0},
      {"\x82\x50", 0},   // a full-width digit is no digit
      {"99999999999", INT_MAX},  {"-99999999999", INT_MIN}, {"-2147483648", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(leading_decimal(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace veldmor
