// The drive map of VELDMOR_DRIVES ("C=/srv/pc98/c;D=/mnt/d"; on Windows
// "C=D:\qorv-copy\c"): which host directory stands for a DOS drive letter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldmor {

// One entry of VELDMOR_DRIVES: the drive letter (upper case) and its host
// directory as written.
struct DriveMapping {
  char letter = 'C';
  std::string root;
};

// The entries in the order written; a letter given twice keeps its first
// entry, entries of no "L=dir" form are passed over.
std::vector<DriveMapping> drive_mappings();

// The host directory mapped to the drive letter (either case), or none.
std::optional<std::string> mapped_drive_root(char letter);

// An ASCII letter, as a drive letter must be.
bool is_drive_letter(char c);

// "L:" at the start of the path, with L a drive letter.
bool starts_with_drive(std::string_view path);

}  // namespace veldmor
