// The choice of the console's codeset from VELDMOR_CONSOLE and the locale.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veldmor {

// The codeset the console converts to, or empty to pass bytes unchanged.
// `setting` is VELDMOR_CONSOLE (none or empty when unset): "sjis" (or
// another name of Shift-JIS) passes, any other value is a codeset name.
// Unset, the locale's codeset decides: the C/POSIX locale and Shift-JIS
// pass, anything else (UTF-8 above all) converts.
std::string choose_console_codeset(const std::optional<std::string>& setting,
                                   std::string_view locale_codeset);

// A name of Shift-JIS ("sjis", "CP932", "Shift_JIS", ...), in either case,
// with or without '-' and '_'.
bool names_shift_jis(std::string_view name);

// How many raw bytes of a typed line are kept to give `max_bytes`
// Shift-JIS bytes in `codeset`: `max_bytes` when bytes pass unchanged (an
// empty codeset), else room for 4 bytes a character and a little more.
std::size_t raw_line_limit(std::string_view codeset, std::size_t max_bytes);

// The console's messages: a codeset that cannot be converted (named by
// VELDMOR_CONSOLE, or else the locale's), and a typed line that has no
// Shift-JIS form.
std::string unknown_codeset_message(std::string_view codeset, bool from_setting);
std::string retype_line_message();

// A command-line argument (counted from 1 after the program's name) that
// has no Shift-JIS form, under the program's name; the run ends there.
std::string unconvertible_argument_message(std::string_view program, std::size_t number);

}  // namespace veldmor
