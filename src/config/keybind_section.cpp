#include "config/keybind_section.h"

#include <array>

#include "config/config_loader.h"
#include "text/char_class.h"
#include "text/sjis.h"

namespace veldmor {
namespace {

struct KeyName {
  std::string_view name;
  std::uint16_t plain_code;     // the word alone
  std::uint8_t prefixed_low;    // low byte after '^', '\' or '@'; 0: no prefixed form
};

// The first ten rows are the special keys, which also take a prefix; the
// last six have only their own code ("CLR" is '\HOME').
constexpr std::size_t special_name_count = 10;
constexpr std::array<KeyName, 16> key_names = {{
    {"ROLLUP", key_code_special | 0x36, 0x36},
    {"ROLLDOWN", key_code_special | 0x37, 0x37},
    {"INS", key_code_special | 0x38, 0x38},
    {"DEL", key_code_special | 0x39, 0x39},
    {"UP", key_code_special | 0x3A, 0x3A},
    {"LEFT", key_code_special | 0x3B, 0x3B},
    {"RIGHT", key_code_special | 0x3C, 0x3C},
    {"DOWN", key_code_special | 0x3D, 0x3D},
    {"HOME", key_code_special | 0x3E, special_code_home_prefixed},
    {"HELP", key_code_special | 0x3F, 0x3F},
    {"CLR", key_code_backslash | key_code_special | special_code_home_prefixed, 0},
    {"ESC", 0x1B, 0},
    {"BS", 0x08, 0},
    {"TAB", 0x09, 0},
    {"SPACE", 0x20, 0},
    {"RETURN", 0x0D, 0},
}};

constexpr std::uint8_t control_offset = 0x40;  // '^A' is 'A' - 0x40

bool is_high_byte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string_view first_word(std::string_view line) {
  std::size_t end = line.find_first_of(" \t\r\n");
  if (end == std::string_view::npos) end = line.size();
  if (end > key_word_limit) end = key_word_limit;
  return line.substr(0, end);
}

// The special key `name` written after the prefix `prefix_bit`, or invalid.
std::uint16_t prefixed_special(std::string_view name, std::uint16_t prefix_bit) {
  for (std::size_t i = 0; i < special_name_count; ++i) {
    if (equals_ascii_nocase(name, key_names[i].name)) {
      return static_cast<std::uint16_t>(prefix_bit | key_code_special | key_names[i].prefixed_low);
    }
  }
  return key_code_invalid;
}

std::uint16_t two_stroke_bit(std::uint8_t prefix_number) {
  switch (prefix_number) {
    case 1: return key_code_two_stroke_1;
    case 2: return key_code_two_stroke_2;
    case 3: return key_code_two_stroke_3;
    default: return 0;
  }
}

// A word beginning with '^': a special key, a control letter, or a prefix
// key followed by its second key.
std::uint16_t parse_caret_word(std::string_view word, const SuiteSettings& settings) {
  std::string_view rest = word.substr(1);
  std::uint16_t special = prefixed_special(rest, key_code_caret);
  if (special != key_code_invalid) return special;
  if (rest.empty() || !is_ascii_letter(rest[0])) return key_code_invalid;

  auto key = static_cast<std::uint8_t>(rest[0] - control_offset);
  std::uint16_t prefix = two_stroke_bit(settings.key_commands[key]);
  if (prefix == 0) return key;  // a control letter; the rest of the word is ignored

  std::string_view second = rest.substr(1);
  if (second.empty()) return prefix;  // the prefix key alone: second key 0
  if (second[0] != '^') {
    if (is_high_byte(second[0])) return key_code_invalid;
    return static_cast<std::uint16_t>(prefix | static_cast<unsigned char>(second[0]));
  }
  // "^K^": nothing after the second '^' counts as a character below 0x40.
  if (second.size() < 2) return key_code_invalid;
  char c = second[1];
  if (is_high_byte(c) || static_cast<unsigned char>(c) < control_offset) return key_code_invalid;
  return static_cast<std::uint16_t>(prefix | (static_cast<unsigned char>(c) - control_offset));
}

void bind_key(SuiteSettings& settings, std::uint16_t code, std::uint8_t value) {
  if (code & key_code_invalid) return;
  auto low = static_cast<std::uint8_t>(code & 0xFF);

  if (code & key_code_special) {
    std::size_t row = special_row_plain;
    if (code & key_code_caret) row = special_row_caret;
    else if (code & key_code_backslash) row = special_row_backslash;
    else if (code & key_code_at) row = special_row_at;
    std::size_t slot;
    if (low >= special_code_first && low <= special_code_last) slot = low - special_code_first;
    else if (low == special_code_home_prefixed) slot = special_slot_home_prefixed;
    else return;
    settings.special_key_commands[row][slot] = value;
    return;
  }

  if ((code & 0xFF00) == 0) {
    if (low < settings.key_commands.size()) settings.key_commands[low] = value;
    return;
  }

  std::size_t list_index;
  if (code & key_code_two_stroke_1) list_index = 0;
  else if (code & key_code_two_stroke_2) list_index = 1;
  else if (code & key_code_two_stroke_3) list_index = 2;
  else return;
  TwoStrokeList& list = settings.two_stroke_lists[list_index];
  // A full list takes no more bindings.
  if (list.count >= list.second_keys.size()) return;
  list.second_keys[list.count] = low;
  list.commands[list.count] = value;
  ++list.count;
}

// A "2s" block: up to three plain keys become prefix keys 1, 2 and 3.
void read_prefix_block(SuiteSettings& settings, TextReader& reader) {
  constexpr std::uint8_t prefix_key_limit = 3;
  std::uint8_t taken = 0;
  std::string line;
  while (taken < prefix_key_limit && read_text_line(reader, reader_line_limit, line)) {
    if (line.starts_with(";;")) return;
    std::uint16_t code = parse_key_name(line, settings);
    if ((code & 0xFF00) != 0) continue;
    ++taken;
    settings.key_commands[code] = taken;
  }
}

// A "k" block: every line up to ";;" is a key bound to the command.
void read_binding_block(SuiteSettings& settings, TextReader& reader, std::uint8_t value) {
  std::string line;
  while (read_text_line(reader, reader_line_limit, line)) {
    if (line.starts_with(";;")) return;
    bind_key(settings, parse_key_name(line, settings), value);
  }
}

}  // namespace

std::uint8_t keybind_command_value(char command) {
  int c = static_cast<unsigned char>(command);
  int value;
  if (is_digit(command)) value = c - 7;
  else if (command >= 'a' && command <= 'z') value = c - 93;
  else value = c - 35;
  return static_cast<std::uint8_t>(value & 0xFF);
}

std::uint16_t parse_key_name(std::string_view line, const SuiteSettings& settings) {
  std::string_view word = first_word(line);
  if (word.empty()) return key_code_invalid;

  switch (word[0]) {
    case '\\': return prefixed_special(word.substr(1), key_code_backslash);
    case '@': return prefixed_special(word.substr(1), key_code_at);
    case '^': return parse_caret_word(word, settings);
    default: break;
  }

  if (word.size() == 1) {
    if (is_high_byte(word[0])) return key_code_invalid;
    return static_cast<unsigned char>(word[0]);
  }

  for (const KeyName& k : key_names) {
    if (equals_ascii_nocase(word, k.name)) return k.plain_code;
  }
  return key_code_invalid;
}

void read_keybind_section(SuiteSettings& settings, TextReader& reader) {
  settings.key_commands.fill(0);
  for (auto& row : settings.special_key_commands) row.fill(0);
  settings.two_stroke_lists.fill(TwoStrokeList{});

  std::string line;
  while (read_text_line(reader, reader_line_limit, line)) {
    if (line[0] == '[') return;
    if (line.starts_with("2s")) {
      read_prefix_block(settings, reader);
    } else if (line[0] == 'k') {
      // "k" at the very end of the text has no command character: 0.
      char command = line.size() > 1 ? line[1] : '\0';
      read_binding_block(settings, reader, keybind_command_value(command));
    }
  }
}

}  // namespace veldmor
