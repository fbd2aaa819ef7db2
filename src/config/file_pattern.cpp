/*
 * Matches a file name against a wildcard pattern in one left-to-right pass, recording what the
 * wild cards took, and builds from a path the name to compare.
 */
#include "config/file_pattern.h"

#include "platform/dos_path.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

bool same_char(char a, char b) { return ascii_upper(a) == ascii_upper(b); }

std::string upper_text(std::string_view text) {
  std::string out(text.substr(0, star_text_limit));
  for (char& c : out) c = ascii_upper(c);
  return out;
}

}  // namespace

int match_file_pattern(std::string_view name, std::string_view pattern, PatternMatch& match) {
  std::size_t at = 0;  // position in the name
  std::uint16_t stars = 0;
  std::uint16_t anys = 0;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    char pc = pattern[p];
    if (pc == '*') {
      std::size_t stop = name.size();
      bool pattern_ends = p + 1 == pattern.size();
      if (!pattern_ends) {
        // The next pattern character is taken literally, even '?' or '*'.
        char c = pattern[p + 1];
        // Stopping at the first hit makes "*1.IDX" fail on "A11.IDX": the star takes "A", then '.'
        // meets the second '1'.
        for (std::size_t i = at; i < name.size(); ++i) {
          if (same_char(name[i], c)) {
            stop = i;
            break;
          }
        }
      }
      // Written before the outcome is known, so a failed match can leave text here while the
      // counts keep their old values.
      if (stars < star_text_slots) match.star_text[stars] = upper_text(name.substr(at, stop - at));
      ++stars;
      at = stop;
      if (!pattern_ends && at == name.size()) return 0;
      continue;
    }
    if (at == name.size()) return 0;
    if (pc == '?') {
      if (anys < any_chars_slots) match.any_chars[anys] = ascii_upper(name[at]);
      ++anys;
      ++at;
      continue;
    }
    if (!same_char(pc, name[at])) return 0;
    ++at;
  }
  if (at != name.size()) return 0;
  match.star_count = stars;
  match.any_count = anys;
  return 1;
}

std::string build_target_name(std::string_view target_path) {
  PathParts parts = split_dos_path(target_path);
  std::string name = parts.name;
  // A bare "README" becomes "README.", which the pattern "*." matches and "README" does not.
  name += parts.ext.empty() ? std::string(".") : parts.ext;
  return name;
}

}  // namespace veldmor
