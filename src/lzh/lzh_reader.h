// Reading LZH archives: the listing of an archive's members and the decoding
// of their data, with every member's CRC-16 checked. Decoding is the lhasa
// library's; the archive's bytes come through the platform layer, so this
// unit calls no system function itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldmor {

struct LzhMember {
  std::string name;       // the bare name as stored (bytes as they are)
  std::string directory;  // a stored directory, '/'-separated, or empty
  std::string method;     // "-lh5-", "-lh0-", ...
  std::uint64_t packed_size = 0;    // data only, extended headers not counted
  std::uint64_t original_size = 0;
  std::uint16_t crc = 0;            // CRC-16 of the original data, as recorded
  int header_level = 0;
  bool is_directory = false;        // a stored directory entry ("-lhd-")
  std::uint32_t dos_time = 0;       // DOS date and time as recorded (levels 0, 1)
  std::int64_t unix_time = 0;       // when the header records one (level 2, or
                                    // a level 1 Unix time extension), else 0
  std::uint64_t header_offset = 0;  // where the member's header starts
  std::uint64_t header_size = 0;    // bytes from header_offset to the data
};

// The member's stored directory and name joined by '/', for messages and
// listings: control bytes and '\' escaped as in escape_listing_field, so
// that no name can act on the terminal.
std::string lzh_member_path(const LzhMember& member);

// True when the bytes (the start of a file) begin with an LZH member header.
bool looks_like_lzh(std::string_view first_bytes);

// The CRC-16 of LZH archives (reflected polynomial 0xA001, start 0).
std::uint16_t lzh_crc16(std::string_view bytes, std::uint16_t crc = 0);

struct LzhArchive {
  bool ok = false;
  std::string error;  // when not ok: what is wrong, for a message
  std::vector<LzhMember> members;
  // Where the end mark (a 0 byte) stands; bytes after it are not read.
  std::uint64_t end_offset = 0;
};

// Lists the archive held in `bytes` without decoding the data. The members
// must follow one another from the first byte and end with the end mark; an
// archive that does not begin with a member, a damaged header, data cut
// short or a missing end mark is not ok.
LzhArchive list_lzh_archive(std::string_view bytes);

// The whole file at `path` (suite's or host form), read through the
// platform layer; none (and `error` set, naming the path) when it cannot be.
std::optional<std::string> read_archive_file(std::string_view path, std::string* error);

// Lists and decodes every member of the archive at `path` (suite's or host
// form) and checks each CRC; ok only when every member decodes and matches.
// Its error begins with the path.
LzhArchive check_lzh_archive(std::string_view path);

// Decodes every member of the archive held in `bytes` and checks each CRC
// and size, as check_lzh_archive does for a file. Its error does not name
// the archive.
LzhArchive check_lzh_bytes(std::string_view bytes);

// The decoded data of member `index` of the archive held in `bytes`; none
// (and `error` set) when it does not decode or its CRC does not match.
std::optional<std::string> extract_lzh_member(std::string_view bytes, std::size_t index, std::string* error);

// The same for a member already listed from those bytes.
std::optional<std::string> extract_lzh_member(std::string_view bytes, const LzhMember& member,
                                              std::string* error);

}  // namespace veldmor
