#include "platform/wide_text.h"

#include <climits>
#include <windows.h>

#include "platform/cp932_console_table.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

constexpr unsigned cp932 = 932;
constexpr unsigned utf8 = CP_UTF8;

// The conversion calls take int lengths.
bool fits_int(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX); }

}  // namespace

std::optional<std::wstring> bytes_to_wide(unsigned code_page, std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  if (!fits_int(bytes.size())) return std::nullopt;
  const int in_size = static_cast<int>(bytes.size());
  int size = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), in_size, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  if (::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), in_size, out.data(),
                            size) != size) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> wide_to_bytes(unsigned code_page, std::wstring_view wide) {
  if (wide.empty()) return std::string();
  if (!fits_int(wide.size())) return std::nullopt;
  const int in_size = static_cast<int>(wide.size());
  // UTF-8 takes neither the best-fit flag nor a default character; a lone
  // surrogate fails through WC_ERR_INVALID_CHARS there. Other code pages
  // report a character they lack through `used_default`.
  const bool is_utf8 = code_page == utf8;
  const DWORD flags = is_utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used = is_utf8 ? nullptr : &used_default;
  int size = ::WideCharToMultiByte(code_page, flags, wide.data(), in_size, nullptr, 0, nullptr, used);
  if (size <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  if (::WideCharToMultiByte(code_page, flags, wide.data(), in_size, out.data(), size, nullptr,
                            used) != size ||
      used_default) {
    return std::nullopt;
  }
  // A character that round-trips to another one was mapped by best fit
  // after all (some code pages ignore the flag): refuse it.
  if (!is_utf8) {
    auto back = bytes_to_wide(code_page, out);
    if (!back || *back != wide) return std::nullopt;
  }
  return out;
}

std::optional<std::wstring> cp932_to_wide(std::string_view cp932_bytes) {
  return bytes_to_wide(cp932, cp932_bytes);
}

std::optional<std::string> wide_to_cp932(std::wstring_view wide) {
  return wide_to_bytes(cp932, wide);
}

}  // namespace veldmor

namespace veldmor {

namespace {

// The bytes hold a single byte that is no CP932 character, which the
// code-page calls would read as one.
bool has_undefined_byte(std::string_view cp932_bytes) {
  for (std::size_t i = 0; i < cp932_bytes.size(); ++i) {
    if (is_cp932_undefined_byte(static_cast<unsigned char>(cp932_bytes[i]))) return true;
    if (is_sjis_lead_byte(cp932_bytes[i])) ++i;
  }
  return false;
}

}  // namespace

std::optional<std::string> wide_to_cp932_typed(std::wstring_view wide) {
  std::string out;
  std::size_t run = 0;  // where the characters not yet converted begin
  auto convert_run = [&](std::size_t end) {
    auto bytes = wide_to_cp932(wide.substr(run, end - run));
    if (!bytes) return false;
    out += *bytes;
    return true;
  };
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (is_cp932_undefined_byte_stand_in(c)) return std::nullopt;
    auto form = cp932_typed_form(c);
    if (!form) continue;
    if (!convert_run(i)) return std::nullopt;
    out += *form;
    run = i + 1;
  }
  if (!convert_run(wide.size())) return std::nullopt;
  return out;
}

std::wstring cp932_to_wide_shown(std::string_view cp932_bytes, std::string& carry, bool finish) {
  std::string in = carry + std::string(cp932_bytes);
  carry.clear();
  if (!has_undefined_byte(in)) {
    if (auto whole = cp932_to_wide(in)) return *whole;
  }
  std::wstring out;
  std::size_t i = 0;
  while (i < in.size()) {
    // A byte that is no character begins none either (the system reads
    // 0x80 as a control of its own).
    const bool undefined = is_cp932_undefined_byte(static_cast<unsigned char>(in[i]));
    std::size_t length = !undefined && is_sjis_lead_byte(in[i]) ? 2 : 1;
    if (i + length > in.size()) {
      if (!finish) {
        carry = in.substr(i);
        break;
      }
      length = 1;
    }
    auto wide = undefined ? std::nullopt : cp932_to_wide(std::string_view(in).substr(i, length));
    if (wide) {
      out += *wide;
      i += length;
    } else {
      // One mark for the single byte, so that the byte after a cut
      // character is shown in its own right.
      out += L'\xFFFD';
      i += 1;
    }
  }
  return out;
}

}  // namespace veldmor
