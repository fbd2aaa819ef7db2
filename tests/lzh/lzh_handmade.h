// Archives built byte by byte from the LZH header layouts, for the forms
// that other archivers wrote and that no tool here writes: level-0
// directory entries, Amiga comments, MacBinary data, level 3, archives
// without the end mark.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace veldmor::test {

struct HandMember {
  int level = 1;                 // 0, 1, 2 or 3
  std::string method = "-lh0-";  // the data is stored as it is
  std::string name = {};         // the name field (levels 0, 1) or the name extension (2, 3)
  std::string directory = {};    // the directory extension, 0xFF-separated (levels 1 to 3)
  std::string data = {};
  char os = 'M';                 // the OS byte (levels 1 to 3)
  std::uint32_t time = 0x1E6C5A2Fu;  // DOS date and time (levels 0, 1) or Unix time (2, 3)
  std::string level0_area = {};  // bytes after the CRC at level 0 (an OS's extended area)
  // Further extended headers (type, data) after the name and directory
  // (levels 1 to 3), and a common one first with the CRC of the header.
  std::vector<std::pair<char, std::string>> extensions = {};
  bool header_crc = false;
};

// The member's header and data.
std::string hand_member(const HandMember& m);

// The members one after another, and the end mark unless `end_mark` is false.
std::string hand_archive(const std::vector<HandMember>& members, bool end_mark = true);

// A MacBinary II image: the 128-byte header (with its CRC), then the data
// fork and the resource fork, each padded to 128 bytes.
std::string macbinary_image(const std::string& mac_name, const std::string& data, const std::string& resource = "");

}  // namespace veldmor::test
