// A decimal number at the start of a text, read the way strtol reads it in
// the C locale: white space skipped, an optional sign, then digits up to the
// first byte that is not one. No digits give 0.
#pragma once

#include <string_view>

namespace veldmor {

// Values beyond the range of int are held at its limits.
int leading_decimal(std::string_view text);

}  // namespace veldmor
