// The choice of the console's codeset, the same on every host; only what
// the locale (or the console) says differs.
#include "platform/console_codeset.h"

#include <limits>

#include "text/program_message.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

// "Shift_JIS", "shift-jis" and "SHIFTJIS" all become "SHIFTJIS", so the comparisons need only one
// spelling of each name.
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
  // A setting that is not empty wins over the locale. A Shift-JIS name gives the empty string,
  // which raw_line_limit too reads as no conversion.
  if (setting && !setting->empty()) return names_shift_jis(*setting) ? std::string() : *setting;
  std::string n = normalized(locale_codeset);
  // The names here must be written as normalized leaves them: "ANSI_X3.4-1968" arrives as
  // "ANSIX3.41968", its dash and underscore gone but its dot kept.
  if (n.empty() || n == "C" || n == "POSIX" || n == "ANSIX3.41968" || names_shift_jis(n)) {
    return {};
  }
  // The caller gets the locale's own spelling, since the normalized one has lost its separators
  // and serves only for comparing.
  return std::string(locale_codeset);
}

std::size_t raw_line_limit(std::string_view codeset, std::size_t max_bytes) {
  // At most 4 bytes per character in any codeset, each giving at least one
  // Shift-JIS byte.
  constexpr std::size_t raw_bytes_per_sjis_byte = 4;
  constexpr std::size_t raw_slack_bytes = 16;
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  if (codeset.empty()) return max_bytes;
  // Dividing first keeps the product below from wrapping round to a small limit; a count too large
  // to multiply gives the largest size_t. For 80 bytes the result is 80 * 4 + 16 = 336.
  if (max_bytes > (most - raw_slack_bytes) / raw_bytes_per_sjis_byte) return most;
  return max_bytes * raw_bytes_per_sjis_byte + raw_slack_bytes;
}

std::string unknown_codeset_message(std::string_view codeset, bool from_setting) {
  return program_message("cannot convert the console to the codeset \"" + std::string(codeset) + "\" (" +
                         (from_setting ? "VELDMOR_CONSOLE" : "the locale's codeset") +
                         "); bytes are passed unchanged");
}

std::string unconvertible_argument_message(std::string_view program, std::size_t number) {
  return std::string(program) + ": argument " + std::to_string(number) +
         " holds characters that Shift-JIS cannot write\n";
}

std::string retype_line_message() {
  return program_message("the line holds characters that Shift-JIS cannot write; please type it again");
}

}  // namespace veldmor
