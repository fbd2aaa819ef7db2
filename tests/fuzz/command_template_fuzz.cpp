// The archiver command templates and the archive path. Input: one byte for
// the use (unpack or pack), the template, a NUL, the target path, a NUL, the
// second value. The word-by-word expansion agrees with the text expansion,
// and no value, whatever it holds, turns into a redirection or splits a word.
#include <string>
#include <vector>

#include "index/command_template.h"
#include "platform/command_words.h"
#include "platform/dos_path.h"
#include "support/fuzz_support.h"

using namespace veldmor;

namespace {

// Cuts the text before the next NUL off the front of rest. Without a NUL the whole remainder is
// the field and rest becomes empty, so later calls return empty fields: "a\0b" gives "a", then
// "b", then "".
std::string_view next_field(std::string_view& rest) {
  std::size_t nul = rest.find('\0');
  std::string_view field = rest.substr(0, nul);
  rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  return field;
}

bool has_blank(std::string_view s) { return s.find_first_of(" \t") != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Only the low bit counts, so '1' (0x31) selects Pack and '0' (0x30) Unpack.
  TemplateUse use = data[0] & 1 ? TemplateUse::Pack : TemplateUse::Unpack;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view templ = next_field(rest);
  std::string_view target = next_field(rest);
  std::string_view second = next_field(rest);

  std::string archive = build_archive_path(target);
  PathParts parts = split_path_whole(target);
  // A target without a name part, such as one ending in a separator, is left out of this check.
  // "LOG" must give "LOG.", while "LOG.LZH" stays as it is.
  if (!parts.name.empty())
    fuzz::check(archive == std::string(target) + (parts.ext.empty() ? "." : ""),
                "the archive path is the target, with '.' for a missing extension");

  std::string line = expand_command_template(templ, use, archive, second);
  if (templ.find('$') == std::string_view::npos) fuzz::check(line == templ, "no placeholder, no change");

  // A value that begins with '-' is named through the current directory.
  auto as_operand = [](std::string_view value) {
    // For example, "-x" becomes ".\-x", while "x-y" and an empty value stay unchanged.
    return !value.empty() && value[0] == '-' ? ".\\" + std::string(value) : std::string(value);
  };
  std::vector<CommandWord> words = expand_command_words(templ, use, archive, second);
  for (const auto& word : words) {
    for (const auto& piece : word) {
      if (piece.is_path) {
        fuzz::check(piece.text == as_operand(archive) || piece.text == as_operand(second),
                    "a path piece is one of the values");
        fuzz::check(piece.text.empty() || piece.text[0] != '-', "no value can be taken for a switch");
      } else {
        fuzz::check(!has_blank(piece.text), "literal pieces hold no blank");
      }
    }
  }
  // A blank inside a value splits the text expansion but not the word expansion, so the two are
  // compared only when neither value holds one.
  if (!has_blank(archive) && !has_blank(second)) {
    std::vector<CommandWord> from_text = split_command_words(line);
    std::size_t expanded_nonempty = 0;
    // A word whose values are all empty leaves nothing in the text to split off, so it is not
    // counted here and is skipped below.
    for (const auto& w : words) expanded_nonempty += !word_text(w).empty();
    fuzz::check(from_text.size() == expanded_nonempty, "as many words as the text expansion");
    std::size_t j = 0;
    for (const auto& w : words) {
      if (word_text(w).empty()) continue;
      fuzz::check(word_text(w) == word_text(from_text[j++]), "each word as in the text expansion");
    }
  }

  CommandPlan plan = plan_command(words);
  // With no '<' or '>' in the template, a redirection in the plan could only have come from a
  // value such as "a>b".
  if (templ.find_first_of("<>") == std::string_view::npos) {
    fuzz::check(!plan.input && !plan.output, "only the template can redirect");
    std::size_t kept = 0;
    for (const auto& w : plan.args)
      for (const auto& piece : w) kept += piece.is_path;
    // Counts pieces, not words: an empty value joined to literal text still counts, but a word
    // with no text at all does not.
    std::size_t nonempty_paths = 0;
    for (const auto& w : words)
      if (!word_text(w).empty())
        for (const auto& piece : w) nonempty_paths += piece.is_path;
    if (plan.error.empty()) fuzz::check(kept == nonempty_paths, "every value stays an argument");
  }
  return 0;
}
