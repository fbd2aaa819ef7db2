#include "lzh/lzh_bomb.h"

#include <vector>

namespace veldmor::test {

namespace {

struct Bits {
  std::vector<bool> bits;
  void put(int count, std::uint32_t value) {
    for (int i = count - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
  }
  // A block of `count` codes that are all the C symbol `symbol`, the
  // distance code 0: every table holds a single symbol, so the codes take
  // no bits.
  void block(std::uint32_t count, std::uint32_t symbol) {
    put(16, count);
    put(5, 0);
    put(5, 0);
    put(9, 0);
    put(9, symbol);
    put(4, 0);
    put(4, 0);
  }
};

void put32(std::string& h, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string zero_bomb_archive(std::uint64_t size, const std::string& name) {
  return zero_bomb_archive(size, size, name);
}

std::string zero_bomb_archive(std::uint64_t size, std::uint64_t declared, const std::string& name) {
  // One literal 0, then matches of 256 bytes at distance 1.
  Bits b;
  b.block(1, 0);
  for (std::uint64_t left = (size - 1) / 256; left > 0;) {
    std::uint32_t n = static_cast<std::uint32_t>(left < 65535 ? left : 65535);
    b.block(n, 509);
    left -= n;
  }
  std::string data;
  for (std::size_t i = 0; i < b.bits.size(); i += 8) {
    unsigned byte = 0;
    for (std::size_t k = 0; k < 8; ++k) byte = byte << 1 | (i + k < b.bits.size() && b.bits[i + k] ? 1u : 0u);
    data += static_cast<char>(byte);
  }
  std::string h = std::string(2, '\0') + "-lh5-";
  put32(h, static_cast<std::uint32_t>(data.size()));
  put32(h, static_cast<std::uint32_t>(declared));
  put32(h, 0x21000000);  // 1996-08-00 00:00
  h += '\x20';
  h += '\x01';
  h += static_cast<char>(name.size());
  h += name;
  h += std::string(2, '\0');  // the CRC-16 of zero bytes is 0
  h += 'M';
  h += std::string(2, '\0');
  h[0] = static_cast<char>(h.size() - 2);
  unsigned sum = 0;
  for (std::size_t i = 2; i < h.size(); ++i) sum += static_cast<unsigned char>(h[i]);
  h[1] = static_cast<char>(sum & 0xFF);
  return h + data + '\0';
}

}  // namespace veldmor::test
