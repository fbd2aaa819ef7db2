#include "lzh/lzh_header.h"

#include <cstring>

#include "lzh/lzh_crc.h"
#include "text/little_endian.h"

namespace veldmor {

namespace {

std::uint32_t get16(std::string_view b, std::size_t at) { return read_le16(b, at); }
std::uint32_t get32(std::string_view b, std::size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

constexpr std::size_t level0_least = 22;        // a level 0 header's size byte, with an empty name
constexpr std::size_t level1_least = 25;        // the same at level 1
constexpr std::size_t level2_least = 26;        // a level 2 header's whole size
constexpr std::size_t level3_base = 32;         // a level 3 header's fixed part
constexpr std::size_t level3_most = 1u << 20;   // a level 3 header's size, at most
constexpr std::size_t first_read = 22;          // read before the level is known

// The header's names as far as they decide whether it is taken: the name
// and the directory, each up to a NUL (as text), and whether each is there.
struct Names {
  bool has_name = false;
  std::string name;
  bool has_path = false;
  std::string path;
  bool has_unix_mode = false;
  std::uint32_t unix_mode = 0;
  bool has_header_crc = false;
  std::uint16_t header_crc = 0;
};

std::string up_to_nul(std::string_view bytes) { return std::string(bytes.substr(0, bytes.find('\0'))); }

// A level 0 or 1 name field: '\' stands for '/', and the part up to the
// last '/' is the directory.
void take_name_field(std::string_view field, Names& n) {
  if (field.empty()) return;
  std::string text = up_to_nul(field);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  n.has_name = true;
  std::size_t slash = text.rfind('/');
  if (slash == std::string::npos) {
    n.name = text;
    return;
  }
  n.has_path = true;
  n.path = text.substr(0, slash + 1);
  n.name = text.substr(slash + 1);
}

// A level 0 header's extended area (after the CRC): a Unix archiver's
// records the file's mode.
void take_level0_area(std::string_view method, std::string_view area, Names& n) {
  if (method.substr(0, 3) == "-pm" || area.empty()) return;
  unsigned char os = static_cast<unsigned char>(area[0]);
  if ((os == 'U' || os == 'K') && area.size() >= 12 && area[1] == '\0') {
    n.has_unix_mode = true;
    n.unix_mode = get16(area, area.size() - 6);
  }
}

// One extended header: its type and data, at `at` in `raw`.
void take_extended(std::string& raw, std::size_t at, std::size_t size, Names& n) {
  unsigned char type = static_cast<unsigned char>(raw[at]);
  std::string_view data = std::string_view(raw).substr(at + 1, size);
  switch (type) {
    case 0x00:  // common: the CRC of the whole header, computed with these bytes zero
      if (size < 2) return;
      n.has_header_crc = true;
      n.header_crc = static_cast<std::uint16_t>(get16(data, 0));
      raw[at + 1] = '\0';
      raw[at + 2] = '\0';
      return;
    case 0x01:  // the name
      if (size < 1) return;
      n.has_name = true;
      n.name = up_to_nul(data);
      return;
    case 0x02:  // the directory, 0xFF between its parts
      if (size < 1) return;
      n.has_path = true;
      n.path = up_to_nul(data);
      return;
    case 0x50:  // the Unix mode
      if (size < 2) return;
      n.has_unix_mode = true;
      n.unix_mode = get16(data, 0);
      return;
    default:
      return;
  }
}

// Walks the extended headers from `at` (the size of the first) to the
// chain's end; false when one is too small or runs past the header.
bool walk_extended(std::string& raw, std::size_t at, std::size_t size_bytes, Names& n) {
  if (raw.size() < at + size_bytes) return true;
  std::size_t left = raw.size() - at - size_bytes;
  while (at + size_bytes <= raw.size()) {
    std::size_t size = size_bytes == 4 ? get32(raw, at) : get16(raw, at);
    if (size == 0) break;
    if (size < size_bytes + 1 || size > left) return false;
    take_extended(raw, at + size_bytes, size - size_bytes - 1, n);
    at += size;
    left -= size;
  }
  return true;
}

// The method, lengths and CRC of the fixed part, which every level keeps
// in the same places but the CRC.
void take_fixed(const std::string& raw, std::size_t crc_at, LzhHeader& h) {
  std::string_view method = std::string_view(raw).substr(2, 5);
  h.method = std::string(method.substr(0, method.find('\0')));
  h.packed_size = get32(raw, 7);
  h.original_size = get32(raw, 11);
  h.crc = static_cast<std::uint16_t>(get16(raw, crc_at));
}

bool read_level0_or_1(const LzhHeaderInput& input, LzhHeader& h, Names& n) {
  std::string& raw = h.raw;
  std::size_t size = static_cast<unsigned char>(raw[0]);
  std::size_t least = h.level == 0 ? level0_least : level1_least;
  if (size < least || !input(size + 2 - raw.size(), raw)) return false;
  unsigned sum = 0;
  for (std::size_t i = 2; i < raw.size(); ++i) sum += static_cast<unsigned char>(raw[i]);
  if ((sum & 0xFF) != static_cast<unsigned char>(raw[1])) return false;
  std::size_t name_size = static_cast<unsigned char>(raw[21]);
  if (least + name_size > size) return false;
  take_fixed(raw, 22 + name_size, h);
  take_name_field(std::string_view(raw).substr(22, name_size), n);
  if (h.level == 0) {
    if (size > level0_least + name_size) {
      take_level0_area(h.method, std::string_view(raw).substr(24 + name_size, size - level0_least - name_size), n);
    }
    return true;
  }
  // Level 1: each extended header ends with the size of the next one, and
  // the packed size counts them.
  std::size_t chain_at = raw.size() - 2;
  for (std::size_t next = get16(raw, raw.size() - 2); next != 0; next = get16(raw, raw.size() - 2)) {
    if (!input(next, raw) || h.packed_size < next || next < 3) return false;
    h.packed_size -= next;
  }
  return walk_extended(raw, chain_at, 2, n);
}

bool read_level2(const LzhHeaderInput& input, LzhHeader& h, Names& n) {
  std::string& raw = h.raw;
  std::size_t size = get16(raw, 0);
  if (size < level2_least || !input(size - raw.size(), raw)) return false;
  take_fixed(raw, 21, h);
  // One OS-9/68k archiver counts the size without its own two bytes.
  if (raw[23] == 'K' && !input(2, raw)) return false;
  return walk_extended(raw, 24, 2, n);
}

bool read_level3(const LzhHeaderInput& input, LzhHeader& h, Names& n) {
  std::string& raw = h.raw;
  if (get16(raw, 0) != 4 || !input(level3_base - raw.size(), raw)) return false;
  std::size_t size = get32(raw, 24);
  if (size > level3_most || size < raw.size() || !input(size - raw.size(), raw)) return false;
  take_fixed(raw, 21, h);
  return walk_extended(raw, 28, 4, n);
}

}  // namespace

std::optional<LzhHeader> read_lzh_header(const LzhHeaderInput& input) {
  LzhHeader h;
  if (!input(first_read, h.raw)) return std::nullopt;
  h.level = static_cast<unsigned char>(h.raw[20]);
  Names n;
  bool read = false;
  switch (h.level) {
    case 0:
    case 1:
      read = read_level0_or_1(input, h, n);
      break;
    case 2:
      read = read_level2(input, h, n);
      break;
    case 3:
      read = read_level3(input, h, n);
      break;
    default:
      break;
  }
  if (!read) return std::nullopt;
  if (h.method != "-lhd-") {
    if (!n.has_name) return std::nullopt;
  } else if (n.has_unix_mode && (n.has_path || n.has_name) && (n.unix_mode & 0170000) == 0120000) {
    // A symbolic link: "name|target".
    if ((n.path + n.name).find('|') == std::string::npos) return std::nullopt;
  } else if (!n.has_path) {
    return std::nullopt;
  }
  // The CRC is of the header with its own field zero: h.raw has it so.
  if (n.has_header_crc && lzh_crc16(h.raw) != n.header_crc) return std::nullopt;
  return h;
}

std::optional<std::uint64_t> find_first_lzh_header(const LzhLeadInput& input) {
  // A window of 24 bytes moved along; a place is looked at when 13 bytes
  // from it are in the window.
  constexpr std::size_t window_bytes = 24;
  constexpr std::size_t looked_bytes = 13;
  constexpr std::uint64_t most_skipped = 65536;
  static constexpr char amiga_mark[] = "LhASFX V1.2,";
  auto is_method = [](const char* b) {
    if (b[2] != '-' || b[6] != '-') return false;
    if (b[3] == 'l' && b[4] == 'h') return true;
    if (b[3] == 'l' && b[4] == 'z') return b[5] == '4' || b[5] == '5' || b[5] == 's';
    return b[3] == 'p' && b[4] == 'm' && b[5] != 's';
  };
  char window[window_bytes];
  std::size_t held = 0;
  std::uint64_t start = 0;  // where window[0] stands
  int to_pass = 0;
  while (start < most_skipped) {
    std::size_t got = input(window + held, window_bytes - held);
    if (got == 0) break;
    held += got;
    std::size_t i = 0;
    for (; i + looked_bytes <= held; ++i) {
      if (is_method(window + i)) {
        if (to_pass == 0) return start + i;
        --to_pass;
      }
      if (std::memcmp(window + i, amiga_mark, sizeof amiga_mark - 1) == 0) to_pass = 1;
    }
    std::memmove(window, window + i, held - i);
    held -= i;
    start += i;
  }
  return std::nullopt;
}

}  // namespace veldmor
