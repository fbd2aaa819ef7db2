#include "lzh/lzh_writer.h"

#include "lzh/lh5_encoder.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

constexpr char os_msdos = 'M';
constexpr char attribute_archive = 0x20;
constexpr std::uint64_t max_format_size = 0xFFFFFFFFu;

void put16(std::string& b, std::uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void set16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Levels 0 and 1: the sum of the base header's bytes after the first two.
char header_checksum(std::string_view header) {
  unsigned sum = 0;
  for (std::size_t i = 2; i < header.size(); ++i) sum += static_cast<unsigned char>(header[i]);
  return static_cast<char>(sum & 0xFF);
}

}  // namespace

std::uint32_t dos_date_time(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980) return (0u << 25) | (1u << 21) | (1u << 16);
  if (year > 2107) return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  return static_cast<std::uint32_t>(year - 1980) << 25 | static_cast<std::uint32_t>(month) << 21 |
         static_cast<std::uint32_t>(day) << 16 | static_cast<std::uint32_t>(hour) << 11 |
         static_cast<std::uint32_t>(minute) << 5 | static_cast<std::uint32_t>(second / 2);
}

std::optional<std::string> lzh_member_bytes(const LzhFileToStore& file, int level, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (file.name.empty()) return fail("a member needs a name");
  if (file.data.size() > max_format_size) return fail(file.name + ": too large for an LZH archive (4 GB at most)");
  std::string packed = encode_lh5(file.data);
  std::string method = "-lh5-";
  if (packed.size() >= file.data.size()) {
    packed = file.data;
    method = "-lh0-";
  }
  std::uint16_t crc = lzh_crc16(file.data);
  auto size32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  std::string h;
  if (level == 0 || level == 1) {
    // The base header's size is one byte: 22 + name (+ 3 at level 1).
    std::size_t limit = level == 0 ? 255 - 22 : 255 - 25;
    if (file.name.size() > limit) return fail(file.name + ": name too long for an LZH header");
    h += '\0';  // base header size
    h += '\0';  // checksum
    h += method;
    put32(h, size32(packed.size()));  // no extended headers: data only
    put32(h, size32(file.data.size()));
    put32(h, file.dos_time);
    h += attribute_archive;
    h += static_cast<char>(level);
    h += static_cast<char>(file.name.size());
    h += file.name;
    put16(h, crc);
    if (level == 1) {
      h += os_msdos;
      put16(h, 0);  // no extended header
    }
    h[0] = static_cast<char>(h.size() - 2);
    h[1] = header_checksum(h);
  } else if (level == 2) {
    if (file.name.size() > 0xFFFF - 40) return fail(file.name + ": name too long for an LZH header");
    h += std::string(2, '\0');  // total header size
    h += method;
    put32(h, size32(packed.size()));
    put32(h, size32(file.data.size()));
    put32(h, static_cast<std::uint32_t>(file.unix_time < 0 ? 0 : file.unix_time > 0xFFFFFFFFLL ? 0xFFFFFFFFu
                                                                              : static_cast<std::uint32_t>(file.unix_time)));
    h += attribute_archive;
    h += static_cast<char>(2);
    put16(h, crc);
    h += os_msdos;
    put16(h, 5);  // the header CRC extension
    std::size_t crc_at = h.size() + 1;
    h += '\x00';
    put16(h, 0);
    put16(h, static_cast<std::uint32_t>(3 + file.name.size()));
    h += '\x01';
    h += file.name;
    put16(h, 0);
    // A header size whose low byte is 0 would read as the end mark.
    if ((h.size() & 0xFF) == 0) h += '\0';
    set16(h, 0, static_cast<std::uint32_t>(h.size()));
    set16(h, crc_at, lzh_crc16(h));
  } else {
    return fail("header level " + std::to_string(level) + " is not written");
  }
  return h + packed;
}

std::optional<std::string> updated_lzh_archive(std::string_view old, const LzhArchive& listed,
                                               const std::vector<LzhFileToStore>& files, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  // Which member each file replaces, if any.
  std::vector<std::size_t> replaces(files.size(), listed.members.size());
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (std::size_t g = 0; g < f; ++g) {
      if (equals_ascii_nocase(files[f].name, files[g].name)) return fail(files[f].name + ": named twice");
    }
    for (std::size_t m = 0; m < listed.members.size(); ++m) {
      const LzhMember& member = listed.members[m];
      if (member.is_directory || !equals_ascii_nocase(member.name, files[f].name)) continue;
      if (replaces[f] != listed.members.size()) {
        return fail("the archive holds more than one member named " + files[f].name +
                    "; which one to replace is not clear");
      }
      replaces[f] = m;
    }
  }
  std::string out;
  for (std::size_t m = 0; m < listed.members.size(); ++m) {
    const LzhMember& member = listed.members[m];
    std::size_t f = 0;
    while (f < files.size() && replaces[f] != m) ++f;
    if (f == files.size()) {
      out.append(old.substr(static_cast<std::size_t>(member.header_offset),
                            static_cast<std::size_t>(member.header_size + member.packed_size)));
      continue;
    }
    auto bytes = lzh_member_bytes(files[f], member.header_level > 2 ? 2 : member.header_level, error);
    if (!bytes) return std::nullopt;
    out += *bytes;
  }
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (replaces[f] != listed.members.size()) continue;
    auto bytes = lzh_member_bytes(files[f], new_member_header_level, error);
    if (!bytes) return std::nullopt;
    out += *bytes;
  }
  if (listed.members.empty() || listed.end_offset >= old.size()) {
    out += '\0';
  } else {
    out.append(old.substr(static_cast<std::size_t>(listed.end_offset)));
  }
  return out;
}

}  // namespace veldmor
