/*
 * Builds LZH members, whole archives and MacBinary images in memory as byte strings. A member is
 * its header followed by its data unchanged, and an archive joins such members. Headers are
 * written front to back with zeros where a size, checksum or CRC belongs; those are filled in once
 * the bytes they cover exist, so the order of these steps matters. LZH numbers go low byte first,
 * MacBinary's high byte first.
 */
#include "lzh/lzh_handmade.h"

#include "lzh/lzh_reader.h"

namespace veldmor::test {

namespace {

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
void set32(std::string& b, std::size_t at, std::uint32_t v) {
  set16(b, at, v & 0xFFFF);
  set16(b, at + 2, v >> 16);
}
void put_be(std::string& b, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
}

// Extended headers (type, data) as a chain, each followed by the size of
// the next (`size_bytes` wide), the last by 0.
std::string extension_chain(const std::vector<std::pair<char, std::string>>& exts, int size_bytes) {
  std::string chain;
  for (std::size_t i = 0; i < exts.size(); ++i) {
    chain += exts[i].first;
    chain += exts[i].second;
    // A size counts the type byte, the data and the size field after it: four data bytes with
    // two-byte sizes give 1 + 4 + 2 = 7.
    std::uint32_t next = i + 1 < exts.size()
                             ? static_cast<std::uint32_t>(1 + exts[i + 1].second.size() + static_cast<std::size_t>(size_bytes))
                             : 0;
    if (size_bytes == 2) put16(chain, next); else put32(chain, next);
  }
  return chain;
}

}  // namespace

std::string hand_member(const HandMember& m) {
  auto size = static_cast<std::uint32_t>(m.data.size());
  std::uint16_t crc = lzh_crc16(m.data);
  std::vector<std::pair<char, std::string>> exts;
  // First in the chain so that its CRC has a known offset, and zero because the CRC is taken with
  // its own field zero.
  if (m.header_crc) exts.push_back({'\x00', std::string(2, '\0')});
  // Added even for an empty name, so exts[0] exists when the first size is written below.
  if (m.level >= 2) exts.push_back({'\x01', m.name});
  if (!m.directory.empty()) exts.push_back({'\x02', m.directory});
  exts.insert(exts.end(), m.extensions.begin(), m.extensions.end());
  std::string h;
  if (m.level <= 1) {
    std::string chain = m.level == 1 ? extension_chain(exts, 2) : std::string();
    h += std::string(2, '\0');
    h += m.method;
    // Level 1 counts the chain in the packed size; at level 0 the chain is empty and both sizes
    // agree.
    put32(h, size + static_cast<std::uint32_t>(chain.size()));
    put32(h, size);
    put32(h, m.time);
    h += '\x20';
    h += static_cast<char>(m.level);
    h += static_cast<char>(m.name.size());
    h += m.name;
    put16(h, crc);
    if (m.level == 0) {
      h += m.level0_area;
    } else {
      h += m.os;
      put16(h, exts.empty() ? 0 : static_cast<std::uint32_t>(3 + exts[0].second.size()));
    }
    // Size and checksum leave out these two bytes and the chain, so the chain is appended only
    // afterwards.
    h[0] = static_cast<char>(h.size() - 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i) sum += static_cast<unsigned char>(h[i]);
    h[1] = static_cast<char>(sum & 0xFF);
    h += chain;
    // The common header comes first in the chain, right after the base.
    if (m.header_crc) set16(h, h.size() - chain.size() + 1, lzh_crc16(h));
  } else {
    int size_bytes = m.level == 2 ? 2 : 4;
    h += std::string(2, '\0');  // level 2: the header's size; level 3: the word size, 4
    h += m.method;
    put32(h, size);
    put32(h, size);
    put32(h, m.time);
    h += '\x20';
    h += static_cast<char>(m.level);
    put16(h, crc);
    h += m.os;
    if (m.level == 3) put32(h, 0);  // the header's size, set below
    std::uint32_t first = static_cast<std::uint32_t>(1 + exts[0].second.size() + static_cast<std::size_t>(size_bytes));
    if (size_bytes == 2) put16(h, first); else put32(h, first);
    h += extension_chain(exts, size_bytes);
    if (m.level == 2) {
      set16(h, 0, static_cast<std::uint32_t>(h.size()));
    } else {
      set16(h, 0, 4);
      set32(h, 24, static_cast<std::uint32_t>(h.size()));
    }
    // The CRC follows the first size and a type byte: 24 + 2 + 1 = 27 at level 2, 24 + 4 + 4 + 1 =
    // 33 at level 3. It covers the sizes, which must be set before it.
    if (m.header_crc) set16(h, m.level == 2 ? 27 : 33, lzh_crc16(h));
  }
  return h + m.data;
}

std::string hand_archive(const std::vector<HandMember>& members, bool end_mark) {
  std::string bytes;
  for (const HandMember& m : members) bytes += hand_member(m);
  if (end_mark) bytes += '\0';
  return bytes;
}

std::string macbinary_image(const std::string& mac_name, const std::string& data, const std::string& resource) {
  std::string h(128, '\0');
  h[1] = static_cast<char>(mac_name.size());
  // At most 63 bytes fit before the type at offset 65.
  h.replace(2, mac_name.size(), mac_name);
  h.replace(65, 8, "TEXTttxt");
  put_be(h, 83, static_cast<std::uint32_t>(data.size()), 4);
  put_be(h, 87, static_cast<std::uint32_t>(resource.size()), 4);
  h[122] = static_cast<char>(129);
  h[123] = static_cast<char>(129);
  unsigned crc = 0;  // CCITT, start 0, over bytes 0 to 123
  for (std::size_t i = 0; i < 124; ++i) {
    crc ^= static_cast<unsigned>(static_cast<unsigned char>(h[i])) << 8;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  put_be(h, 124, crc, 2);
  auto padded = [](std::string b) {
    // Rounds up: 11 bytes become 128, 128 stay 128, and an empty fork adds nothing.
    b.resize((b.size() + 127) / 128 * 128, '\0');
    return b;
  };
  return h + padded(data) + padded(resource);
}

}  // namespace veldmor::test
