#include "config/option_section.h"

#include <cstdint>

#include "config/config_loader.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/host_path.h"
#include "text/char_class.h"
#include "text/sjis.h"

namespace veldmor {
namespace {

// Field limits, in bytes. A value word longer than its field is never cut:
// the line is ignored with a warning and the field keeps what it had.
constexpr std::size_t directory_limit = 49;   // '\' included
constexpr std::size_t text_word_limit = 49;   // "i", "pf", the version text
constexpr std::size_t short_word_limit = 9;   // number keys, first-character keys, "sk"
constexpr std::size_t long_word_limit = 99;   // "bx", "uf"
constexpr std::size_t quoted_limit = 4;       // "to1" to "to3"
// Raw texts are cut at this length; the rest of the line is dropped.
constexpr std::size_t raw_text_limit = 60;
constexpr std::size_t backup_ext_chars = 3;
constexpr std::size_t x_name_limit = 20;      // 21 when a double-byte pair starts at byte 20
constexpr std::size_t x_text_limit = 40;

constexpr std::string_view default_version = "2.00";
constexpr std::string_view version_203 = "2.03";

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// The byte in a column counted from 1; 0 past the end of the line piece.
char column(std::string_view line, std::size_t n) {
  return n >= 1 && n - 1 < line.size() ? line[n - 1] : '\0';
}

char first_char(std::string_view word) { return word.empty() ? '\0' : word.front(); }

void warn_too_long(std::string_view key) {
  std::string message = "QORV.CFG: value of key ";
  message += key;
  message += " too long, line ignored\n";
  console_err(message);
}

// The word from byte `pos`; false, with a warning, when it exceeds `limit`.
bool read_word(std::string_view line, std::size_t pos, std::size_t limit, std::string_view key,
               std::string& word) {
  read_config_value(line, pos, word);
  if (word.size() <= limit) return true;
  warn_too_long(key);
  return false;
}

// A decimal number: an optional sign, then digits up to the first other
// character; no digits give 0. Computed modulo 2^32, so the low bits that the
// fields keep are exact.
std::uint32_t parse_number(std::string_view word) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '-' || word[i] == '+')) {
    negative = word[i] == '-';
    ++i;
  }
  std::uint32_t value = 0;
  for (; i < word.size() && is_digit(word[i]); ++i) {
    value = value * 10u + static_cast<std::uint32_t>(word[i] - '0');
  }
  return negative ? 0u - value : value;
}

std::uint16_t low16(std::uint32_t v) { return static_cast<std::uint16_t>(v); }
std::int16_t low16_signed(std::uint32_t v) { return static_cast<std::int16_t>(low16(v)); }
std::uint8_t low8(std::uint32_t v) { return static_cast<std::uint8_t>(v); }

// Reads a number word from byte `pos`; false when the line is to be ignored.
bool read_number(std::string_view line, std::size_t pos, std::string_view key, std::uint32_t& number) {
  std::string word;
  if (!read_word(line, pos, short_word_limit, key, word)) return false;
  number = parse_number(word);
  return true;
}

// True when the text ends in a '/' or in a '\\' that is not the second
// byte of a double-byte character.
bool ends_with_separator(std::string_view text) {
  if (text.empty()) return false;
  return text.back() == '/' || (text.back() == '\\' && !is_sjis_trail_at(text, text.size() - 1));
}

// Stores a directory value with its closing separator, the one of the
// host's form for a host path ('/' on POSIX), so that the names the program
// puts after it read as one path in messages (an empty value stays empty).
// False, with the field unchanged, when the result would not fit.
bool store_directory(std::string_view word, std::string_view key, std::string& field) {
  std::string dir(word);
  if (!dir.empty() && !ends_with_separator(dir)) dir += directory_separator_for(dir);
  if (dir.size() > directory_limit) {
    warn_too_long(key);
    return false;
  }
  field = std::move(dir);
  return true;
}

void read_directory(std::string_view line, std::size_t pos, std::string_view key, std::string& field) {
  std::string word;
  read_config_value(line, pos, word);
  store_directory(word, key, field);
}

// From column 4 up to ';' or the line end, at most raw_text_limit bytes; the
// byte in column 3 is passed over. Nothing is trimmed or replaced.
std::string raw_text(std::string_view line) {
  std::string text;
  for (std::size_t i = 3; i < line.size() && text.size() < raw_text_limit; ++i) {
    if (line[i] == ';' || is_line_end(line[i])) break;
    text += line[i];
  }
  return text;
}

void read_quoted(std::string_view line, std::string_view key, std::string& field) {
  if (line.size() <= 3) return;
  std::size_t open = line.find('"', 3);
  if (open == std::string_view::npos) return;
  std::size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos) return;
  std::string_view text = line.substr(open + 1, close - open - 1);
  if (text.size() > quoted_limit) {
    warn_too_long(key);
    return;
  }
  field.assign(text);
}

// Readers of the keys by their first letter (read_b_key to read_x_key), each
// trying its keys from top to bottom. `c2` is the byte in column 2; `l2` the
// same in lower case, for keys whose later letters are recognised in any case.
void read_b_key(SuiteSettings& s, std::string_view line) {
  char l2 = ascii_lower(column(line, 2));
  if (l2 == 'm') {
    s.option_bm = column(line, 4) == '0' ? 0 : 1;
  } else if (l2 == 'x') {
    std::string word;
    if (!read_word(line, 2, long_word_limit, "bx", word)) return;
    std::string ext = ".";
    ext.append(word, 0, backup_ext_chars);
    s.backup_ext = std::move(ext);
  }
}

void read_c_key(SuiteSettings& s, std::string_view line) {
  char l2 = ascii_lower(column(line, 2));
  if (l2 == 'r') {
    s.option_cr = 1;
  } else if (l2 == 'o') {
    s.option_co = column(line, 5) == '+' ? 1 : 0;
  } else if (l2 == 'm') {
    char c4 = column(line, 4);
    if (c4 == '0') s.option_cm = 0;
    if (c4 == '1') s.option_cm = 1;
  }
}

void read_d_key(SuiteSettings& s, std::string_view line) {
  char c2 = column(line, 2);
  if (c2 == 's') {
    s.option_ds = column(line, 7) == '+' ? 1 : 0;
  } else if (c2 == '1') {
    read_directory(line, 2, "d1", s.option_d1);
  } else if (c2 == '2') {
    read_directory(line, 2, "d2", s.option_d2);
  } else if (c2 == ' ') {
    std::string word;
    read_config_value(line, 1, word);
    if (word.empty()) return;
    if (store_directory(word, "d", s.data_dir)) s.option_flags |= option_flag_d;
  }
}

void read_f_key(SuiteSettings& s, std::string_view line) {
  char c4 = column(line, 4);
  if (ascii_lower(column(line, 2)) == 's' && is_digit(c4)) {
    s.option_fs = static_cast<std::uint8_t>(c4 - '0');
  }
}

void read_i_key(SuiteSettings& s, std::string_view line) {
  char l2 = ascii_lower(column(line, 2));
  char c4 = column(line, 4);
  if (l2 == 'd') {
    read_directory(line, 2, "id", s.option_id);
  } else if (l2 == 's') {
    s.option_is = raw_text(line);
  } else if (l2 == 'm' && is_digit(c4)) {
    s.index_mode = static_cast<std::uint8_t>(c4 - '0');
  } else {
    std::string word;
    if (!read_word(line, 1, text_word_limit, "i", word)) return;
    s.option_i = std::move(word);
    s.option_flags |= option_flag_i;
  }
}

void read_m_key(SuiteSettings& s, std::string_view line) {
  char c2 = column(line, 2);
  char l2 = ascii_lower(c2);
  if (l2 == 'a' && ascii_lower(column(line, 3)) == 'x') {
    std::uint32_t n = 0;
    if (read_number(line, 3, "max", n)) s.message_max = low16(n);
  } else if (l2 == 'm') {
    if (column(line, 4) == '1') s.option_m_bits |= 0x01;
  } else if (c2 == 's') {
    if (column(line, 4) == '1') s.option_m_bits |= 0x02;
  } else if (c2 == '+') {
    s.option_flags |= option_flag_m_plus;
  } else {
    s.option_flags |= option_flag_m;
  }
}

// Reads the word of a key that looks only at its first character.
bool read_first_char(std::string_view line, std::string_view key, std::size_t limit, char& first) {
  std::string word;
  if (!read_word(line, 2, limit, key, word)) return false;
  first = first_char(word);
  return true;
}

void read_p_key(SuiteSettings& s, std::string_view line) {
  char l2 = ascii_lower(column(line, 2));
  char first = 0;
  std::uint32_t n = 0;
  switch (l2) {
    case 'a':
      s.option_flags |= option_flag_pa;
      break;
    case 'f': {
      std::string word;
      if (!read_word(line, 2, text_word_limit, "pf", word)) return;
      s.option_pf = std::move(word);
      s.option_flags |= option_flag_pf;
      break;
    }
    case 'k':
      if (read_first_char(line, "pk", short_word_limit, first) && first == '#') s.option_pk = '#';
      break;
    case 'l':
      if (read_number(line, 2, "pl", n)) s.option_pl = low16(n);
      break;
    case 'n': {
      std::string word;
      if (!read_word(line, 2, short_word_limit, "pn", word)) return;
      s.option_pn = first_char(word) == '-' ? std::int16_t{-1} : low16_signed(parse_number(word));
      break;
    }
    case 'p':
      if (read_first_char(line, "pp", short_word_limit, first)) {
        s.option_pp = (first == 'b' || first == 'B') ? 0 : 1;
      }
      break;
    case 'r':
      if (read_first_char(line, "pr", short_word_limit, first) && first == '1') s.option_pr = 1;
      break;
    case 't':
      s.pack_template = raw_text(line);
      break;
    default:
      break;
  }
}

void read_r_key(SuiteSettings& s, std::string_view line) {
  std::uint32_t n = 0;
  if (column(line, 2) == 't' && read_number(line, 2, "rt", n)) s.option_rt = low16(n);
}

void read_s_key(SuiteSettings& s, std::string_view line) {
  std::uint32_t n = 0;
  switch (column(line, 2)) {
    case 't':
      if (read_number(line, 2, "st", n)) s.option_st = low8(n);
      break;
    case 'd':
      if (read_number(line, 2, "sd", n)) s.option_sd = low8(n);
      break;
    case 'c':
      if (read_number(line, 2, "sc", n) && static_cast<std::uint16_t>(n) == 1) s.option_s_bits |= 0x01;
      break;
    case 'm':
      if (read_number(line, 2, "sm", n) && static_cast<std::uint16_t>(n) == 1) s.option_s_bits |= 0x02;
      break;
    case 'k': {
      std::string word;
      if (read_word(line, 2, short_word_limit, "sk", word)) s.option_sk = std::move(word);
      break;
    }
    default:
      if (read_number(line, 1, "s", n)) s.option_s = low16(n);
      break;
  }
}

void read_t_key(SuiteSettings& s, std::string_view line) {
  char l2 = ascii_lower(column(line, 2));
  if (l2 == 'd') {
    read_directory(line, 2, "td", s.work_dir);
  } else if (l2 == 'm') {
    char c4 = column(line, 4);
    if (c4 == 'c' || c4 == 'C') s.option_tm = 1;
  } else if (l2 == 'o') {
    switch (column(line, 3)) {
      case '1': read_quoted(line, "to1", s.option_to1); break;
      case '2': read_quoted(line, "to2", s.option_to2); break;
      case '3': read_quoted(line, "to3", s.option_to3); break;
      default: break;
    }
  }
}

void read_u_key(SuiteSettings& s, std::string_view line) {
  char l2 = ascii_lower(column(line, 2));
  char first = 0;
  if (l2 == 'f') {
    if (read_first_char(line, "uf", long_word_limit, first) && first == '1') s.option_uf = 1;
  } else if (l2 == 't') {
    s.unpack_template = raw_text(line);
  }
}

void read_x_key(SuiteSettings& s, std::string_view line) {
  char c2 = column(line, 2);
  if (is_digit(c2)) {
    read_option_x_entry(s, line.substr(1));
  } else if (c2 == 'd') {
    read_directory(line, 2, "xd", s.option_xd);
  }
}

void read_option_line(SuiteSettings& s, std::string_view line, std::string& version) {
  switch (ascii_lower(line.front())) {
    case 'a': s.option_flags |= option_flag_a; break;
    case 'b': read_b_key(s, line); break;
    case 'c': read_c_key(s, line); break;
    case 'd': read_d_key(s, line); break;
    case 'f': read_f_key(s, line); break;
    case 'i': read_i_key(s, line); break;
    case 'm': read_m_key(s, line); break;
    case 'n': s.option_flags |= option_flag_n; break;
    case 'p': read_p_key(s, line); break;
    case 'r': read_r_key(s, line); break;
    case 's': read_s_key(s, line); break;
    case 't': read_t_key(s, line); break;
    case 'u': read_u_key(s, line); break;
    case 'v': {
      std::string word;
      if (read_word(line, 3, text_word_limit, "v", word)) version = std::move(word);
      break;
    }
    case 'x': read_x_key(s, line); break;
    default: break;  // e, g, h, j, k, l, o, q, w and anything else
  }
}

}  // namespace

void read_config_value(std::string_view line, std::size_t pos, std::string& value) {
  value.clear();
  std::size_t i = pos;
  while (i < line.size() && is_white(line[i])) ++i;
  while (i < line.size()) {
    char c = line[i];
    if (is_white(c) || c == ';') break;
    if (c == '%') {
      std::size_t close = i + 1;
      while (close < line.size() && line[close] != '%' && !is_white(line[close])) ++close;
      if (close < line.size() && line[close] == '%') {
        std::string name;
        for (std::size_t j = i + 1; j < close; ++j) name += ascii_upper(line[j]);
        if (!name.empty()) {
          if (auto found = get_environment(name)) value += *found;
        }
        i = close + 1;
        continue;
      }
    } else if (is_sjis_lead_byte(c) && i + 1 < line.size() && !is_line_end(line[i + 1])) {
      // The second byte is copied unexamined. A lead byte right before the
      // line end is copied alone, so the line end never enters the value.
      value.append(line.substr(i, 2));
      i += 2;
      continue;
    }
    value += c;
    ++i;
  }
}

void read_option_x_entry(SuiteSettings& settings, std::string_view entry) {
  char digit = entry.empty() ? '\0' : entry.front();
  if (digit < '1' || digit > '6') return;
  OptionXEntry& x = settings.option_x[static_cast<std::size_t>(digit - '1')];

  auto at_end = [&](std::size_t i) { return i >= entry.size() || is_line_end(entry[i]); };

  std::string name;
  std::size_t i = 1;
  while (name.size() < x_name_limit && !at_end(i) && entry[i] != '\\' && entry[i] != ';') {
    if (is_sjis_lead_byte(entry[i]) && !at_end(i + 1)) {
      name.append(entry.substr(i, 2));
      i += 2;
    } else {
      name += entry[i];
      ++i;
    }
  }
  if (!at_end(i) && entry[i] == '\\') {
    x.name = std::move(name);
    settings.option_x_marked = 255;
  } else {
    x.name.clear();
  }
  if (at_end(i)) {
    x.text.clear();
    return;
  }
  ++i;  // the '\', the ';' or the first byte after the name's limit

  std::string text;
  while (text.size() < x_text_limit && !at_end(i) && entry[i] != ';') {
    text += entry[i];
    ++i;
  }
  x.text = std::move(text);
}

void read_option_section(SuiteSettings& settings, TextReader& reader) {
  std::string version(default_version);
  settings.option_i.clear();
  settings.work_dir.clear();
  // Always true in this program, which loads the configuration before any
  // CRAFT.DAT read; kept as the rule of the suite's common reader.
  if (settings.craft_dat_loaded == 0) settings.data_dir.clear();

  std::string line;
  while (read_text_line(reader, reader_line_limit, line)) {
    if (line.empty()) continue;  // a NUL at its start: no key
    if (line.front() == '[') break;
    if (line.front() == ';') continue;
    read_option_line(settings, line, version);
  }
  settings.option_version_203 = version == version_203 ? 1 : 0;
}

}  // namespace veldmor
