// What the console adds to the system's CP932 table, the same on every
// host: characters typed for a CP932 character that CP932 text reads as
// another one (a terminal sends U+301C WAVE DASH where CP932 text has
// U+FF5E), and the single bytes that form no character, which are shown as
// U+FFFD and never typed. The POSIX conversion (iconv's CP932) has these
// already; the Windows code-page calls have neither, and give the undefined
// bytes characters of their own.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace veldmor {

struct Cp932TypedForm {
  char32_t code_point;
  std::string_view bytes;  // the CP932 character it is stored as
};

// Every character taken one way, from the console into CP932.
extern const std::span<const Cp932TypedForm> cp932_typed_forms;

// The CP932 bytes that a typed `code_point` is stored as, where CP932 text
// reads those bytes as another character; none for any other character.
std::optional<std::string_view> cp932_typed_form(char32_t code_point);

// A byte that forms no CP932 character on its own and begins none: 0x80,
// 0xA0, 0xFD, 0xFE, 0xFF.
bool is_cp932_undefined_byte(unsigned char byte);

// A character that a system gives to one of those bytes (U+0080,
// U+F8F0-U+F8F3); typed, it has no CP932 form.
bool is_cp932_undefined_byte_stand_in(char32_t code_point);

}  // namespace veldmor
