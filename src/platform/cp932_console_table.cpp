#include "platform/cp932_console_table.h"

#include <array>

namespace veldmor {

namespace {

// Sorted by code point.
constexpr std::array<Cp932TypedForm, 9> typed_forms = {{
    {0x00A2, "\x81\x91"},  // CENT SIGN: FULLWIDTH CENT SIGN
    {0x00A3, "\x81\x92"},  // POUND SIGN: FULLWIDTH POUND SIGN
    {0x00A5, "\x5C"},      // YEN SIGN: the yen sign of the JIS Roman half
    {0x00AC, "\x81\xCA"},  // NOT SIGN: FULLWIDTH NOT SIGN
    {0x2014, "\x81\x5C"},  // EM DASH: HORIZONTAL BAR
    {0x2016, "\x81\x61"},  // DOUBLE VERTICAL LINE: PARALLEL TO
    {0x203E, "\x7E"},      // OVERLINE: the overline of the JIS Roman half
    {0x2212, "\x81\x7C"},  // MINUS SIGN: FULLWIDTH HYPHEN-MINUS
    {0x301C, "\x81\x60"},  // WAVE DASH: FULLWIDTH TILDE
}};

}  // namespace

const std::span<const Cp932TypedForm> cp932_typed_forms(typed_forms);

std::optional<std::string_view> cp932_typed_form(char32_t code_point) {
  for (const Cp932TypedForm& form : typed_forms) {
    if (form.code_point == code_point) return form.bytes;
  }
  return std::nullopt;
}

bool is_cp932_undefined_byte(unsigned char byte) {
  return byte == 0x80 || byte == 0xA0 || byte >= 0xFD;
}

bool is_cp932_undefined_byte_stand_in(char32_t code_point) {
  return code_point == 0x0080 || (code_point >= 0xF8F0 && code_point <= 0xF8F3);
}

}  // namespace veldmor
