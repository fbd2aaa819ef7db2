// Console conversions on Windows through the code-page calls: CP932 to
// UTF-16 to the console codeset's code page, and back.
#include "platform/console_encoding.h"

#include <windows.h>

#include "platform/console_code_page.h"
#include "platform/wide_text.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

std::string lower(std::string_view text) {
  std::string out;
  for (char c : text) out += ascii_lower(c);
  return out;
}

std::optional<unsigned> number(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

// Wide text in the code page, one mark for each character it lacks
// (U+FFFD where the code page has it, else '?').
std::string wide_to_shown(unsigned code_page, const std::wstring& wide) {
  if (auto whole = wide_to_bytes(code_page, wide)) return *whole;
  std::string mark = wide_to_bytes(code_page, L"\xFFFD").value_or("?");
  std::string out;
  std::size_t i = 0;
  while (i < wide.size()) {
    std::size_t length = 1;
    if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size()) length = 2;
    auto bytes = wide_to_bytes(code_page, std::wstring_view(wide).substr(i, length));
    out += bytes ? *bytes : mark;
    i += length;
  }
  return out;
}

}  // namespace

std::optional<unsigned> console_code_page(std::string_view codeset) {
  std::string name = lower(codeset);
  std::optional<unsigned> page;
  if (name == "utf-8" || name == "utf8") {
    page = CP_UTF8;
  } else if (name.rfind("windows-", 0) == 0) {
    page = number(std::string_view(name).substr(8));
  } else if (name.rfind("cp", 0) == 0 || name.rfind("ibm", 0) == 0) {
    page = number(std::string_view(name).substr(name[0] == 'c' ? 2 : 3));
  } else {
    page = number(name);
  }
  if (!page || !::IsValidCodePage(*page)) return std::nullopt;
  return page;
}

bool console_codeset_known(std::string_view codeset) { return console_code_page(codeset).has_value(); }

std::string sjis_to_console(std::string_view codeset, std::string_view sjis, std::string& carry,
                            bool finish) {
  auto page = codeset.empty() ? std::nullopt : console_code_page(codeset);
  if (!page) {
    std::string in = carry + std::string(sjis);
    carry.clear();
    return in;
  }
  return wide_to_shown(*page, cp932_to_wide_shown(sjis, carry, finish));
}

bool is_cp932_text(std::string_view bytes) { return cp932_to_wide(bytes).has_value(); }

std::optional<std::string> console_to_sjis(std::string_view codeset, std::string_view line,
                                           bool cut_tail) {
  auto page = codeset.empty() ? std::nullopt : console_code_page(codeset);
  if (!page) return std::string(line);
  std::string_view text = line;
  auto wide = bytes_to_wide(*page, text);
  // Where the line was cut, an incomplete character at its end is dropped
  // (at most three bytes of one UTF-8 character).
  for (std::size_t drop = 1; !wide && cut_tail && drop <= 3 && drop <= line.size(); ++drop) {
    text = line.substr(0, line.size() - drop);
    wide = bytes_to_wide(*page, text);
  }
  if (!wide) return std::nullopt;
  return wide_to_cp932_typed(*wide);
}

}  // namespace veldmor
