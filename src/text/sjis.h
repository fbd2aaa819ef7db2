// Shift-JIS byte helpers. Text is kept as bytes; these are the only places
// that know which bytes begin a double-byte character.
#pragma once

#include <string_view>

namespace veldmor {

// The first byte of a double-byte character: 0x80-0x9F or 0xE0-0xFF.
constexpr bool is_sjis_lead_byte(unsigned char b) {
  return (b >= 0x80 && b <= 0x9F) || b >= 0xE0;
}
constexpr bool is_sjis_lead_byte(char c) {
  return is_sjis_lead_byte(static_cast<unsigned char>(c));
}

// The second byte of a double-byte character: 0x40-0x7E or 0x80-0xFC.
constexpr bool is_sjis_trail_byte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
constexpr bool is_sjis_trail_byte(char c) {
  return is_sjis_trail_byte(static_cast<unsigned char>(c));
}

// ASCII case folding: only a-z and A-Z change; every other byte stays.
constexpr char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

// Equal without regard to ASCII case, as DOS compares names: both bytes of
// a double-byte character compare exactly (a second byte may fall in the
// ASCII letter range).
constexpr bool equals_sjis_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (is_sjis_lead_byte(a[i]) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (ascii_upper(a[i]) != ascii_upper(b[i])) {
      return false;
    }
  }
  return true;
}

// True when the byte at `index` is the second byte of a double-byte
// character, scanning from the start of the text.
constexpr bool is_sjis_trail_at(std::string_view text, std::size_t index) {
  std::size_t i = 0;
  while (i < index) {
    i += is_sjis_lead_byte(text[i]) ? 2 : 1;
  }
  return i > index;
}

}  // namespace veldmor
