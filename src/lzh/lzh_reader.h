// Reading LZH archives: the listing of an archive's members and the decoding
// of their data, with every member's CRC-16 and size checked. Decoding is
// the lhasa library's, as a stream: whatever a header declares, memory holds
// the decoder's window and a buffer. The archive's bytes come through the
// platform layer, so this unit calls no system function itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lzh/lzh_crc.h"
#include "platform/dos_files.h"

namespace veldmor {

struct LzhMember {
  std::string name;       // the bare name as stored (bytes as they are)
  std::string directory;  // a stored directory, '/'-separated, or empty
  std::string comment;    // a file comment stored after a NUL in the name (Amiga)
  // The name and the directory as the header holds them, for a member that
  // is written again under the same identity: the name field (levels 0 and
  // 1, its directory and comment included) or the name extension, and the
  // directory extension's bytes (0xFF-separated), or empty.
  std::string stored_name;
  std::string stored_directory;
  char os_id = 0;         // the OS byte ('M' MS-DOS, 'U' Unix, 'm' Macintosh, ...); level 0: 0 if none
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

struct LzhArchive {
  bool ok = false;
  std::string error;  // when not ok: what is wrong, for a message
  std::vector<LzhMember> members;
  // Where the end mark (a 0 byte) stands; bytes after it are not read. An
  // archive that ends after its last member's data without one (as some
  // DOS archivers write them) has it at its size.
  std::uint64_t end_offset = 0;
  bool has_end_mark = false;
};

// Lists the archive held in `bytes` without decoding the data. The members
// must follow one another from the first byte and end with the end mark or
// the end of the bytes; an archive that does not begin with a member, a
// damaged header, or a member cut short (header or data) is not ok.
// Directory entries are listed (is_directory), also those of level 0 and 1
// that the header reader does not take (no '/' after the name).
LzhArchive list_lzh_archive(std::string_view bytes);

// An archive file open for reading and listed. Its members are decoded from
// the file as they are asked for, through a buffer: neither the archive nor
// a member is held in memory.
struct LzhArchiveFile {
  DosFile file;
  std::uint64_t size = 0;
  LzhArchive listed;  // not ok when the archive is damaged
  // The chunk read last (the file's bytes from buffer_at on), kept for the
  // next read of the same bytes: a small archive is read once for its
  // listing and every decode. `file_at`: the file's own position.
  std::string buffer;
  std::uint64_t buffer_at = 0;
  std::uint64_t file_at = 0;
};

// Opens and lists the archive at `path` (suite's or host form). None (and
// `error` set, naming the path) when it cannot be opened or read; a damaged
// archive comes back with listed.ok false.
std::optional<LzhArchiveFile> open_lzh_archive(std::string_view path, std::string* error);

// The same for an archive of `size` bytes in a file already open for
// reading, wherever its position stands: a file just written, read back
// through the handle that wrote it. On failure the file is closed.
std::optional<LzhArchiveFile> list_open_lzh_archive(DosFile&& file, std::uint64_t size, std::string* error);

bool close_lzh_archive(LzhArchiveFile& archive);

// Takes decoded data piece by piece (at most 64 KB each); false stops the
// decoding, and the sink itself keeps why.
using LzhSink = std::function<bool(std::string_view piece)>;

enum class LzhDecode {
  Ok,          // every byte went to the sink; size and CRC as recorded
  Damaged,     // cannot be decoded, ends short of or runs past its size, CRC error
  Unreadable,  // the archive file could not be read
  Stopped,     // the sink said stop
};

// Decodes the member (as listed from the same archive) into `sink`, which
// may be empty to check it only. The data that reaches the sink before a
// failure shows is not to be trusted: only Ok says it was the member's.
// `error` says what is wrong unless Ok or Stopped.
LzhDecode decode_lzh_member(LzhArchiveFile& archive, const LzhMember& member, const LzhSink& sink,
                            std::string* error);
LzhDecode decode_lzh_member(std::string_view bytes, const LzhMember& member, const LzhSink& sink,
                            std::string* error);

// The sink for a member's file on the disk: `sink` given what the member's
// data holds for a file. That is the data itself, except for a Macintosh
// member (OS 'm') whose data is a MacBinary image: its data fork alone,
// without the 128-byte header, the padding and the resource fork.
LzhSink lzh_file_data_sink(const LzhMember& member, LzhSink sink);

// Hands `count` raw bytes of the archive from `offset` on to `sink`, piece
// by piece; false (`error` set unless the sink stopped it) when they cannot
// be read.
bool copy_lzh_archive_bytes(LzhArchiveFile& archive, std::uint64_t offset, std::uint64_t count,
                            const LzhSink& sink, std::string* error);

// The whole file at `path` (suite's or host form), read through the
// platform layer; none (and `error` set, naming the path) when it cannot be.
// For small files only: an archive is read with open_lzh_archive.
std::optional<std::string> read_archive_file(std::string_view path, std::string* error);

// Lists and decodes every member of the archive at `path` (suite's or host
// form) and checks each CRC and size, reading the file as a stream; ok only
// when every member decodes and matches. Its error begins with the path
// (unless the file could not be read, whose error names it).
LzhArchive check_lzh_archive(std::string_view path);

// Decodes every member of the archive held in `bytes` and checks each CRC
// and size, as check_lzh_archive does for a file. Its error does not name
// the archive.
LzhArchive check_lzh_bytes(std::string_view bytes);

// The most that extract_lzh_member reads into memory by default: enough for
// any index file, and a header that declares more is refused before a byte
// is decoded.
constexpr std::uint64_t lzh_memory_member_limit = std::uint64_t{64} << 20;

// The decoded data of member `index` of the archive held in `bytes`; none
// (and `error` set) when it does not decode, its CRC or size does not match,
// or its header declares more than `max_bytes`.
std::optional<std::string> extract_lzh_member(std::string_view bytes, std::size_t index, std::string* error,
                                              std::uint64_t max_bytes = lzh_memory_member_limit);

// The same for a member already listed from those bytes.
std::optional<std::string> extract_lzh_member(std::string_view bytes, const LzhMember& member,
                                              std::string* error,
                                              std::uint64_t max_bytes = lzh_memory_member_limit);

}  // namespace veldmor
