// The file-name pattern matcher of QORV.CFG, and the target name it is
// matched against. Input: target path, a NUL, the pattern.
#include <string>

#include "config/file_pattern.h"
#include "support/fuzz_support.h"
#include "text/sjis.h"

using namespace veldmor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t nul = input.find('\0');
  std::string_view target = input.substr(0, nul);
  std::string_view pattern = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  std::string name = build_target_name(target);
  fuzz::check(name.size() <= 12, "a target name has at most 12 bytes");
  fuzz::check(!name.empty() && name.find('.') != std::string::npos, "a target name has its dot");

  PatternMatch match;
  int matched = match_file_pattern(name, pattern, match);
  fuzz::check(matched == 0 || matched == 1, "result is 0 or 1");
  if (matched) {
    std::size_t stars = 0, anys = 0;
    for (char c : pattern) {
      stars += c == '*';
      anys += c == '?';
    }
    fuzz::check(match.star_count == stars && match.any_count == anys, "counts of a match");
    for (const auto& t : match.star_text) fuzz::check(t.size() <= star_text_limit, "star text");
  }
  // The pattern that is the name itself always matches it, whatever the case.
  PatternMatch self;
  std::string lower;
  for (char c : name) lower += ascii_lower(c);
  if (name.find_first_of("*?") == std::string::npos) {
    fuzz::check(match_file_pattern(name, lower, self) == 1, "a name matches itself in lower case");
  }
  return 0;
}
