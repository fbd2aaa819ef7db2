#include "platform/dos_wildcard.h"

#include "text/sjis.h"

namespace veldmor {

namespace {

// A double-byte character counts as one character.
std::size_t char_length(std::string_view text, std::size_t at) {
  return is_sjis_lead_byte(text[at]) && at + 1 < text.size() ? 2 : 1;
}

// One field (name or extension): '*' matches the rest of the field, '?'
// one character or the end of the field, anything else itself (ASCII
// letters without regard to case).
bool match_field(std::string_view name, std::string_view pattern) {
  std::size_t n = 0;
  std::size_t p = 0;
  while (p < pattern.size()) {
    char pc = pattern[p];
    if (pc == '*') return true;
    if (pc == '?') {
      if (n < name.size()) n += char_length(name, n);
      ++p;
      continue;
    }
    if (n >= name.size()) return false;
    std::size_t plen = char_length(pattern, p);
    std::size_t nlen = char_length(name, n);
    if (plen != nlen) return false;
    if (plen == 1) {
      if (ascii_upper(pc) != ascii_upper(name[n])) return false;
    } else if (pattern.substr(p, 2) != name.substr(n, 2)) {
      return false;
    }
    p += plen;
    n += nlen;
  }
  return n == name.size();
}

struct Fields {
  std::string_view name;
  std::string_view ext;
};

// Split at the last '.'; without one the extension field is empty.
Fields split_fields(std::string_view text) {
  std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return {text, {}};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

}  // namespace

bool match_dos_wildcard(std::string_view name, std::string_view pattern) {
  Fields n = split_fields(name);
  Fields p = split_fields(pattern);
  return match_field(n.name, p.name) && match_field(n.ext, p.ext);
}

}  // namespace veldmor
