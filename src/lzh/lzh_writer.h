// Writing LZH archives: a member's header (levels 0, 1 and 2) and data
// (-lh5-, or -lh0- when compression does not make it smaller), and an
// archive updated with files that replace members of the same name, in
// memory or as a stream into a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lzh/lzh_reader.h"

namespace veldmor {

struct LzhFileToStore {
  std::string name;            // the bare name to store, bytes as they are
  std::string data;
  std::int64_t unix_time = 0;  // modification time (level 2 records it)
  std::uint32_t dos_time = 0;  // the same as a local DOS date and time (levels 0, 1)
  // When set, the data is the file at this path (suite's or host form),
  // read in blocks as it is stored; `data` is then not used.
  std::string source_path = {};
  // A member written in place of another keeps its identity: the name field
  // (or name extension) and directory extension as it stored them, and its
  // OS byte. Empty: `name`, no directory, MS-DOS.
  std::string stored_name = {};
  std::string stored_directory = {};  // 0xFF-separated, as the extension holds it
  std::optional<char> os_id = {};
};

// The header level of the members of a new archive.
constexpr int new_member_header_level = 1;

// The member's bytes, header and data, at header level 0, 1 or 2. None (and
// `error` set) when the name is empty or too long for the level, or the
// data too large for the format's 32-bit sizes.
std::optional<std::string> lzh_member_bytes(const LzhFileToStore& file, int header_level, std::string* error);

// The archive `old` (listed as `listed`; both empty for a new archive) with
// every file stored: a member of the same bare name (ASCII case ignored, a
// stored directory ignored) is replaced where it stands and keeps its
// header level (level 3 becomes 2), its name as stored (case, directory,
// comment) and its OS byte (but 'm', which says the data is a MacBinary
// image: the file stored is none); a file with no such member is added at
// the end at new_member_header_level. Every other member, and the bytes
// after the end mark, are kept byte for byte and in order. None (and
// `error` set) when two files have the same bare name, or a file's name
// matches more than one member (replacing one would leave the other to
// override it on extraction, dropping it would lose it).
std::optional<std::string> updated_lzh_archive(std::string_view old, const LzhArchive& listed,
                                               const std::vector<LzhFileToStore>& files, std::string* error);

enum class LzhWrite {
  Ok,
  Refused,    // as updated_lzh_archive refuses (names, sizes)
  FileError,  // a file stored could not be read, or the output written
};

// The archive that updated_lzh_archive makes, written to `out` (a new file,
// empty) as a stream: kept members are copied from `old` (none for a new
// archive), and each file is read from its source path in blocks, packed as
// it is read. Memory holds buffers and the encoder's state, whatever the
// sizes. `error` says what failed unless Ok; when Ok, `size` (if given)
// is the number of bytes written.
LzhWrite write_updated_lzh_archive(DosFile& out, LzhArchiveFile* old, const std::vector<LzhFileToStore>& files,
                                   std::string* error, std::uint64_t* size = nullptr);

// The DOS date and time (high word the date, low word the time) of a local
// date and time; years outside 1980-2107 are clamped to its ends.
std::uint32_t dos_date_time(int year, int month, int day, int hour, int minute, int second);

}  // namespace veldmor
