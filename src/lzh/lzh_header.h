// One LZH member header read from the archive's bytes: its size, method,
// lengths and CRC taken from the fields, and the header refused unless it
// holds together. Which headers are taken matches the decoding library's
// own reader (whose header reader converts every DOS time through the C
// library, which looks at the zone file at each call): every level, every
// extended header, the checksum and the header CRC checked alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veldmor {

struct LzhHeader {
  std::string raw;     // the header's bytes, its extended headers included
  std::string method;  // the five method bytes up to a NUL among them
  int level = 0;
  std::uint64_t packed_size = 0;  // data only: a level 1 header's extended headers are not counted
  std::uint64_t original_size = 0;
  std::uint16_t crc = 0;          // the data's CRC-16, as recorded
};

// Appends exactly `count` more bytes of the archive to `raw`; false when
// there are not so many.
using LzhHeaderInput = std::function<bool(std::size_t count, std::string& raw)>;

// Reads the header that starts where `input` stands; none when it is no
// header: an unknown level, a size or name that does not fit, a bad
// checksum or header CRC, an extended header chain that runs past the
// header, no name for a file or no directory for a directory entry, or
// the bytes end inside it.
std::optional<LzhHeader> read_lzh_header(const LzhHeaderInput& input);

// Hands out up to `count` bytes of the archive into `out`, fewer only at
// its end; returns how many.
using LzhLeadInput = std::function<std::size_t(char* out, std::size_t count)>;

// Where the first header stands (bytes from the start of `input`) when a
// read begins: the first place within the first 64 KB (a self-extracting
// program's length) whose bytes look like a header's method, passing over
// the first one after an Amiga self-extractor's mark; none when there is
// none. `input` may have been read past it.
std::optional<std::uint64_t> find_first_lzh_header(const LzhLeadInput& input);

}  // namespace veldmor
