#include "config/title_section.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_loader.h"
#include "platform/console.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

// A class text holds at most 48 characters once its line end is removed;
// while the section is read it holds the line end too.
constexpr std::size_t class_text_limit = 48;
constexpr std::size_t class_text_read_limit = class_text_limit + 1;
constexpr std::int16_t end_of_list = -1;

constexpr std::string_view format_error = "QORV.CFG format error";
constexpr std::string_view no_rule = "    no title picup rule(tc#n/tp#n)";
constexpr std::string_view no_class_text = "   no rule found in tc#";
constexpr std::string_view no_pattern_text = "   no rule found in tp#";

constexpr std::string_view too_many_classes =
    "QORV.CFG warning: [TITLE] has more than 35 tc# lines; ignored: tc#";
constexpr std::string_view too_many_patterns =
    "QORV.CFG warning: [TITLE] has more than 35 tp# patterns; ignored: tp#";
constexpr std::string_view class_text_too_long =
    "QORV.CFG warning: [TITLE] rule text longer than 48 characters; ignored: tc#";

std::string refusal(std::string_view detail) { return std::string(format_error) + std::string(detail); }

std::string empty_text_refusal(std::string_view detail, char key) {
  std::string text = refusal(detail);
  text += key;
  text += '\n';
  return text;
}

void warn(std::string_view text, char key) {
  std::string message(text);
  message += key;
  message += '\n';
  console_err(message);
}

// "tc#" or "tp#", with "t", "c" and "p" in either case: 'c', 'p' or 0.
char line_kind(std::string_view line) {
  if (line.size() < 3 || ascii_lower(line[0]) != 't' || line[2] != '#') return 0;
  char kind = ascii_lower(line[1]);
  return (kind == 'c' || kind == 'p') ? kind : 0;
}

}  // namespace

std::optional<std::string> read_title_section(SuiteSettings& settings, TextReader& reader) {
  for (TitleClass& title_class : settings.title_classes) {
    title_class.key = 0;
    title_class.pattern_numbers[0] = end_of_list;
  }
  settings.title_class_count = 0;
  std::size_t pattern_count = 0;
  // The class each pattern belongs to, for the check below.
  std::array<std::size_t, title_pattern_slots> pattern_class{};

  // The section runs to the end of the text: a '[' line does not end it.
  std::string line;
  while (read_text_line(reader, reader_line_limit, line)) {
    char kind = line_kind(line);
    if (kind == 0) continue;
    // A line that ends right after "tc#" has no key: 0, and an empty text.
    char key = line.size() > 3 ? line[3] : 0;
    std::string_view text = line.size() > 4 ? std::string_view(line).substr(4) : std::string_view();

    if (kind == 'c') {
      if (settings.title_class_count >= title_class_slots) {
        warn(too_many_classes, key);
        continue;
      }
      if (text.size() > class_text_read_limit) {
        warn(class_text_too_long, key);
        continue;
      }
      TitleClass& title_class = settings.title_classes[settings.title_class_count];
      title_class.key = key;
      title_class.text = std::string(text);
      ++settings.title_class_count;
      continue;
    }

    std::size_t owner = 0;
    while (owner < settings.title_class_count && settings.title_classes[owner].key != key) ++owner;
    if (owner == settings.title_class_count) continue;
    if (pattern_count >= title_pattern_slots) {
      warn(too_many_patterns, key);
      continue;
    }
    settings.title_patterns[pattern_count] = std::string(text);
    pattern_class[pattern_count] = owner;
    // A list has room for all 35 patterns and its end mark.
    auto& numbers = settings.title_classes[owner].pattern_numbers;
    std::size_t slot = 0;
    while (numbers[slot] != end_of_list) ++slot;
    numbers[slot] = static_cast<std::int16_t>(pattern_count);
    numbers[slot + 1] = end_of_list;
    ++pattern_count;
  }

  if (settings.title_class_count == 0 ||
      settings.title_classes[0].pattern_numbers[0] == end_of_list) {
    return refusal(no_rule);
  }
  // Each text still ends with its line end (or, on a last line without
  // one, with its own last character), which is removed here; a text that
  // is empty even so is refused.
  for (std::size_t i = 0; i < settings.title_class_count; ++i) {
    TitleClass& title_class = settings.title_classes[i];
    if (title_class.text.empty()) return empty_text_refusal(no_class_text, title_class.key);
    title_class.text.pop_back();
  }
  for (std::size_t n = 0; n < pattern_count; ++n) {
    std::string& text = settings.title_patterns[n];
    if (text.empty()) return empty_text_refusal(no_pattern_text, settings.title_classes[pattern_class[n]].key);
    text.pop_back();
  }
  return std::nullopt;
}

}  // namespace veldmor
