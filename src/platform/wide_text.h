// Strict conversion between the program's CP932 bytes and the UTF-16 of
// the Windows wide (W) functions. Nothing goes through the ANSI code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veldmor {

// None when the bytes are not valid CP932 (a cut double-byte character, an
// unassigned code).
std::optional<std::wstring> cp932_to_wide(std::string_view cp932);

// None when a character has no CP932 form (no best-fit stand-in is taken).
std::optional<std::string> wide_to_cp932(std::wstring_view wide);

// The same conversions for any Windows code page (65001 is UTF-8).
std::optional<std::wstring> bytes_to_wide(unsigned code_page, std::string_view bytes);
std::optional<std::string> wide_to_bytes(unsigned code_page, std::wstring_view wide);

}  // namespace veldmor

namespace veldmor {

// CP932 bytes for showing: bytes that form no CP932 character (a cut
// double-byte character, an unassigned code, a single byte such as 0x80
// that the system would read as a control) become U+FFFD each, nothing
// else is dropped. A lead byte that ends `cp932` is kept in `carry` and
// joined with the next piece; with `finish` it becomes U+FFFD too.
std::wstring cp932_to_wide_shown(std::string_view cp932, std::string& carry, bool finish);

// Typed console text to CP932: as wide_to_cp932, and also taking the
// characters that the console's own table stores as CP932 characters
// (cp932_console_table.h); none when a character has no CP932 form.
std::optional<std::string> wide_to_cp932_typed(std::wstring_view wide);

// A host path in UTF-16 for the W functions; none when it has no such form.
inline std::optional<std::wstring> wide_path(std::string_view host) {
  return cp932_to_wide(host.empty() ? std::string_view(".") : host);
}

}  // namespace veldmor
