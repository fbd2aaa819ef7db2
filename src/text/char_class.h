// Byte class tests of the C locale, for single bytes of Shift-JIS text (the
// second byte of a double-byte character can look like any of them).
#pragma once

namespace veldmor {

// '0' to '9'.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A blank between words: space or tab.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// White space as isspace takes it: space, tab, line feed, vertical tab,
// form feed and carriage return.
constexpr bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace veldmor
