// [KEYBIND] of QORV.CFG: key names of the PC-9801 keyboard, prefix keys and
// the bindings of keys to the suite's one-character commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/suite_settings.h"
#include "text/text_lines.h"

namespace veldmor {

// Bits of a key code. A code whose high byte is 0 is a plain key (0x00 to
// 0x7F); any code with key_code_invalid set names no key.
constexpr std::uint16_t key_code_invalid = 0x0100;
constexpr std::uint16_t key_code_two_stroke_1 = 0x0200;  // prefix key 1, then the low byte
constexpr std::uint16_t key_code_two_stroke_2 = 0x0400;
constexpr std::uint16_t key_code_two_stroke_3 = 0x0800;
constexpr std::uint16_t key_code_special = 0x1000;  // low byte 0x36-0x3F or 0xAE
constexpr std::uint16_t key_code_caret = 0x2000;      // special key written '^NAME'
constexpr std::uint16_t key_code_backslash = 0x4000;  // special key written '\NAME'
constexpr std::uint16_t key_code_at = 0x8000;         // special key written '@NAME'

// Special key codes: ROLLUP to HELP are 0x36 to 0x3F; HOME with a prefix
// is 0xAE.
constexpr std::uint8_t special_code_first = 0x36;
constexpr std::uint8_t special_code_last = 0x3F;
constexpr std::uint8_t special_code_home_prefixed = 0xAE;
constexpr std::size_t special_slot_home_prefixed = 10;

// A key word is cut to this many bytes.
constexpr std::size_t key_word_limit = 15;

// The command value of a "k" line's command character, modulo 256.
std::uint8_t keybind_command_value(char command);

// The key code of the first word of `line`. Reads key_commands of
// `settings` to tell which control keys are prefix keys.
std::uint16_t parse_key_name(std::string_view line, const SuiteSettings& settings);

// Reads the section body from the line after its header, filling
// key_commands, special_key_commands and two_stroke_lists from empty tables.
void read_keybind_section(SuiteSettings& settings, TextReader& reader);

}  // namespace veldmor
