// Conversion between the program's Shift-JIS (CP932) bytes and the
// console's codeset, done by the console at its edge. An empty codeset
// means that bytes pass unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/console_codeset.h"

namespace veldmor {

// The system can convert between CP932 and the codeset both ways.
bool console_codeset_known(std::string_view codeset);

// Shift-JIS bytes to the codeset. Bytes that form no CP932 character (a
// double-byte character cut in half, an unassigned code) or a character
// the codeset cannot show become U+FFFD ('?' where the codeset has no
// U+FFFD); nothing else is dropped. A lead byte that ends `sjis` is kept in
// `carry` and joined with the next piece; with `finish` it is converted
// too (as U+FFFD).
std::string sjis_to_console(std::string_view codeset, std::string_view sjis, std::string& carry,
                            bool finish);

// A typed line in the codeset to Shift-JIS; none when a character has no
// Shift-JIS form or the bytes are not valid in the codeset. With
// `cut_tail`, an incomplete character at the end (where the line was cut)
// is dropped instead.
std::optional<std::string> console_to_sjis(std::string_view codeset, std::string_view line,
                                           bool cut_tail);

// The bytes are CP932 text: every byte a character or half of one, each
// double-byte character whole and assigned.
bool is_cp932_text(std::string_view bytes);

// Decides the console's encoding afresh from VELDMOR_CONSOLE and the locale
// (the console does this by itself on first use); pending output is
// flushed first.
void choose_console_encoding();

}  // namespace veldmor
