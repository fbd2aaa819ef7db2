/*
 * Gathers the digits in a wider type and clamps the result to int at the end.
 */
#include "text/leading_decimal.h"

#include <climits>

#include "text/char_class.h"

namespace veldmor {

int leading_decimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_white(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  // One above INT_MAX, so that -2147483648 comes out exactly.
  constexpr long long limit = static_cast<long long>(INT_MAX) + 1;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    // Further digits are passed over once the limit is reached, so value stays at or below
    // 21474836479.
    if (value < limit) value = value * 10 + (text[i] - '0');
  }
  if (value > limit) value = limit;
  if (negative) return static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace veldmor
