// The choice of the console's codeset, the same on every host; only what
// the locale (or the console) says differs.
#include "platform/console_codeset.h"

#include "text/sjis.h"

namespace veldmor {

namespace {

std::string normalized(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c != '-' && c != '_') out += ascii_upper(c);
  }
  return out;
}

}  // namespace

bool names_shift_jis(std::string_view name) {
  std::string n = normalized(name);
  return n == "SJIS" || n == "SHIFTJIS" || n == "CP932" || n == "MS932" || n == "WINDOWS31J" ||
         n == "MSKANJI";
}

std::string choose_console_codeset(const std::optional<std::string>& setting,
                                   std::string_view locale_codeset) {
  if (setting && !setting->empty()) return names_shift_jis(*setting) ? std::string() : *setting;
  std::string n = normalized(locale_codeset);
  if (n.empty() || n == "C" || n == "POSIX" || n == "ANSIX3.41968" || names_shift_jis(n)) {
    return {};
  }
  return std::string(locale_codeset);
}

}  // namespace veldmor
