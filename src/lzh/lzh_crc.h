// The CRC-16 of LZH archives, which checks both a member's data and, where
// a header records one, the header itself.
#pragma once

#include <cstdint>
#include <string_view>

namespace veldmor {

// The CRC-16 of LZH archives (reflected polynomial 0xA001, start 0).
std::uint16_t lzh_crc16(std::string_view bytes, std::uint16_t crc = 0);

}  // namespace veldmor
