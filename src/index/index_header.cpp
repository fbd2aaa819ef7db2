/*
 * Turns the first 110 bytes of an index file into a record and back, and moves them through an
 * open stream. Reading starts at the stream's position, while writing goes to offset 0. Reading
 * does not look at the magic, so a caller has to test has_index_magic itself after a read that
 * gave Ok.
 */
#include "index/index_header.h"

#include <cstring>
#include <string>

#include "text/little_endian.h"

namespace veldmor {

// The copies do not check the length: the caller must have made sure of 110 bytes.
IndexHeader decode_index_header(std::string_view bytes) {
  IndexHeader header;
  std::memcpy(header.magic.data(), bytes.data(), leading_area_size);
  // The cast brings back the sign: bytes FF FF give 65535, stored as -1.
  header.room_number = static_cast<std::int16_t>(read_le16(bytes, room_number_offset));
  std::memcpy(header.forum_name.data(), bytes.data() + forum_name_offset, forum_name_size);
  std::memcpy(header.room_title.data(), bytes.data() + room_title_offset, room_title_size);
  return header;
}

std::array<char, index_header_size> encode_index_header(const IndexHeader& header) {
  // The four parts fill the array without a gap: 55 + 2 + 12 + 41 = 110.
  std::array<char, index_header_size> bytes{};
  std::memcpy(bytes.data(), header.magic.data(), leading_area_size);
  write_le16(bytes, room_number_offset, static_cast<std::uint16_t>(header.room_number));
  std::memcpy(bytes.data() + forum_name_offset, header.forum_name.data(), forum_name_size);
  std::memcpy(bytes.data() + room_title_offset, header.room_title.data(), room_title_size);
  return bytes;
}

// `header` is set only on Ok; otherwise it keeps what it held.
HeaderRead read_index_header(DosFile& stream, IndexHeader& header) {
  std::string bytes;
  if (!read_file(stream, index_header_size, bytes)) return HeaderRead::Error;
  if (bytes.size() < index_header_size) return HeaderRead::Short;
  header = decode_index_header(bytes);
  return HeaderRead::Ok;
}

bool has_index_magic(std::string_view first_bytes) {
  return first_bytes.size() >= index_magic.size() &&
         first_bytes.substr(0, index_magic.size()) == index_magic;
}

bool has_index_magic(const IndexHeader& header) {
  return has_index_magic(std::string_view(header.magic.data(), header.magic.size()));
}

bool write_index_header(DosFile& stream, const IndexHeader& header) {
  auto bytes = encode_index_header(header);
  return write_file_at(stream, 0, std::string_view(bytes.data(), bytes.size()));
}

}  // namespace veldmor
