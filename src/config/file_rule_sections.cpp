#include "config/file_rule_sections.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_loader.h"
#include "config/file_pattern.h"
#include "text/char_class.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

constexpr std::size_t rule_pattern_limit = 13;         // [MES_MAX], [HPATIO], [APPLY]
constexpr std::size_t apply_command_limit = 49;        // every command form
constexpr std::size_t apply_plain_command_limit = 40;  // a plain command of a pattern line
constexpr std::string_view apply_return_mark = "{RTN}";
constexpr std::size_t apply_return_command_start = 6;  // the seventh character

// Reads the next line of the section body, skipping ';' comments. False at
// the end of the text or at the next header.
bool next_body_line(TextReader& reader, std::string& line) {
  while (read_text_line(reader, reader_line_limit, line)) {
    if (line[0] == '[') return false;
    if (line[0] != ';') return true;
  }
  return false;
}

// For a "pattern\value" line whose pattern (at most 13 characters) matches
// the target name: the position after the '\'. None when the line is passed
// over.
std::optional<std::size_t> value_after_matching_pattern(std::string_view line,
                                                        std::string_view target_name) {
  std::size_t backslash = line.find('\\');
  if (backslash == std::string_view::npos || backslash > rule_pattern_limit) return std::nullopt;
  PatternMatch scratch;
  if (match_file_pattern(target_name, line.substr(0, backslash), scratch) != 1) return std::nullopt;
  return backslash + 1;
}

// A plain command word: up to a space, ';', '\' or the end of the line, at
// most `limit` characters. The character at which copying stopped sets the
// backslash flags.
void take_plain_command(std::string_view line, std::size_t at, std::size_t limit,
                        ApplyEntry& entry) {
  std::size_t copied = 0;
  while (at < line.size() && copied < limit && line[at] != ' ' && line[at] != ';' &&
         line[at] != '\\') {
    entry.command += line[at];
    ++at;
    ++copied;
  }
  if (at < line.size() && line[at] == '\\') {
    entry.flags |= apply_flag_backslash;
    if (at + 1 < line.size() && ascii_upper(line[at + 1]) == 'C') {
      entry.flags |= apply_flag_backslash_c;
    }
  }
}

// "{RTN}" and one character, then the command for the return key.
ApplyEntry read_return_entry(std::string_view line) {
  ApplyEntry entry;
  if (line.size() <= apply_return_command_start) return entry;
  std::size_t at = apply_return_command_start;
  if (line[at] == '{') {
    entry.flags = apply_flag_braced;
    for (++at; at < line.size() && entry.command.size() < apply_command_limit; ++at) {
      if (line[at] == '}' || line[at] == ';') break;
      entry.command += line[at];
    }
    return entry;
  }
  take_plain_command(line, at, apply_command_limit, entry);
  return entry;
}

// "pattern\command" or "pattern\{command line}"; in the braced form each
// "$f" stands for the target path.
ApplyEntry read_pattern_entry(std::string_view line, std::string_view target_path) {
  ApplyEntry entry;
  if (line.empty()) return entry;  // a NUL at its start: an empty entry
  entry.pattern += ascii_upper(line[0]);
  std::size_t at = 1;
  for (; at < line.size() && line[at] != '\\'; ++at) {
    if (entry.pattern.size() < rule_pattern_limit) entry.pattern += line[at];
  }
  if (at < line.size()) ++at;  // the '\'
  if (at < line.size() && line[at] == '{') {
    entry.flags = apply_flag_braced;
    for (++at; at < line.size() && line[at] != '}'; ++at) {
      if (line[at] == '$' && at + 1 < line.size() && line[at + 1] == 'f') {
        entry.command += target_path.substr(0, apply_command_limit - entry.command.size());
        ++at;
      } else {
        entry.command += line[at];
      }
      if (entry.command.size() >= apply_command_limit) break;
    }
    return entry;
  }
  take_plain_command(line, at, apply_plain_command_limit, entry);
  return entry;
}

}  // namespace

void read_mes_max_section(SuiteSettings& settings, TextReader& reader) {
  const std::string target_name = build_target_name(settings.target_path);
  std::string line;
  while (next_body_line(reader, line)) {
    std::optional<std::size_t> at = value_after_matching_pattern(line, target_name);
    if (!at) continue;
    // A 16-bit number: it wraps as the suite's own reader does.
    std::uint16_t number = 0;
    for (std::size_t i = *at; i < line.size() && is_digit(line[i]); ++i) {
      number = static_cast<std::uint16_t>(number * 10 + (line[i] - '0'));
    }
    if (number != 0) {
      settings.message_max = number;
      return;
    }
  }
}

void read_apply_section(SuiteSettings& settings, TextReader& reader) {
  std::size_t index = 1;
  std::string line;
  while (index < apply_table_slots && next_body_line(reader, line)) {
    if (std::string_view(line).starts_with(apply_return_mark)) {
      settings.apply_table[0] = read_return_entry(line);
      continue;
    }
    settings.apply_table[index] = read_pattern_entry(line, settings.target_path);
    ++index;
  }
  settings.apply_count = static_cast<std::uint16_t>(index);
}

void read_hpatio_section(SuiteSettings& settings, TextReader& reader) {
  const std::string target_name = build_target_name(settings.target_path);
  std::string line;
  while (next_body_line(reader, line)) {
    std::optional<std::size_t> at = value_after_matching_pattern(line, target_name);
    if (!at) continue;
    if (*at < line.size()) {
      char kind = ascii_upper(line[*at]);
      // "H" gives Patio as well, never HomeParty.
      if (kind == 'P' || kind == 'H') settings.forum_kind = ForumKind::Patio;
    }
    return;
  }
}

}  // namespace veldmor
