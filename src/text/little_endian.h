// 16-bit little-endian numbers inside byte records (the index file header,
// CRAFT.DAT).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace veldmor {

// The two bytes at `offset`, low byte first. The caller has checked that
// both are there.
constexpr std::uint16_t read_le16(std::string_view bytes, std::size_t offset) {
  auto lo = static_cast<unsigned char>(bytes[offset]);
  auto hi = static_cast<unsigned char>(bytes[offset + 1]);
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

// Stores the value at `offset`, low byte first.
constexpr void write_le16(std::span<char> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

}  // namespace veldmor
