// The 110-byte header at the start of every QORV index file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos_files.h"

namespace veldmor {

constexpr std::size_t index_header_size = 110;
constexpr std::string_view index_magic = "qorv index";  // the first 10 bytes

constexpr std::size_t leading_area_size = 55;   // offsets 0-54: magic and data kept as read
constexpr std::size_t room_number_offset = 55;  // signed 16-bit, little-endian
constexpr std::size_t forum_name_offset = 57;
constexpr std::size_t forum_name_size = 12;     // 11 bytes of text and a NUL
constexpr std::size_t room_title_offset = 69;
constexpr std::size_t room_title_size = 41;     // 40 bytes of text and a NUL

struct IndexHeader {
  std::array<char, leading_area_size> magic{};
  std::int16_t room_number = 0;
  std::array<char, forum_name_size> forum_name{};
  std::array<char, room_title_size> room_title{};
};

// Decodes and encodes the 110 bytes exactly; nothing of the record is lost.
IndexHeader decode_index_header(std::string_view bytes);  // bytes: 110 of them
std::array<char, index_header_size> encode_index_header(const IndexHeader& header);

enum class HeaderRead { Ok, Short, Error };

// Reads 110 bytes from the stream's current position. A file that holds
// fewer is not an index file (Short).
HeaderRead read_index_header(DosFile& stream, IndexHeader& header);

// The first 10 bytes are exactly "qorv index"; the version text behind
// them is not compared.
bool has_index_magic(const IndexHeader& header);
bool has_index_magic(std::string_view first_bytes);

// Writes the 110 bytes at offset 0; the rest of the file stays.
bool write_index_header(DosFile& stream, const IndexHeader& header);

// A text field shown up to its NUL, or up to the end of the field when it
// holds none.
template <std::size_t N>
std::string_view field_text(const std::array<char, N>& field) {
  std::string_view all(field.data(), N);
  return all.substr(0, all.find('\0'));
}

}  // namespace veldmor
