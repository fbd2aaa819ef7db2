#include "lzh/lzh_crc.h"

#include <array>

namespace veldmor {

namespace {

// Tables for the CRC eight bytes at a time: table[k][b] is the CRC of the
// byte b followed by k zero bytes.
constexpr std::array<std::array<std::uint16_t, 256>, 8> make_crc_tables() {
  std::array<std::array<std::uint16_t, 256>, 8> tables{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    tables[0][i] = static_cast<std::uint16_t>(c);
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      std::uint16_t c = tables[k - 1][i];
      tables[k][i] = static_cast<std::uint16_t>((c >> 8) ^ tables[0][c & 0xFF]);
    }
  }
  return tables;
}
constexpr auto crc_tables = make_crc_tables();

}  // namespace

std::uint16_t lzh_crc16(std::string_view bytes, std::uint16_t crc) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  const auto& t = crc_tables;
  for (; n >= 8; n -= 8, p += 8) {
    unsigned c = crc ^ (p[0] | p[1] << 8);
    crc = static_cast<std::uint16_t>(t[7][c & 0xFF] ^ t[6][c >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^
                                     t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
  }
  for (; n > 0; --n, ++p) crc = static_cast<std::uint16_t>((crc >> 8) ^ t[0][(crc ^ *p) & 0xFF]);
  return crc;
}

}  // namespace veldmor
