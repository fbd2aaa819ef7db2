// Directory search with DOS wild cards, for normal files only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veldmor {

struct FoundFiles {
  // The pattern's drive and directory as written ("LOG\", "/srv/log/", ""):
  // put in front of a name, it opens the file where it was found.
  std::string dir_prefix;
  // Bare names as stored, in byte order, taken in full before any is used.
  std::vector<std::string> names;
  // No name was found because the directory of the pattern cannot be read
  // (it does not exist, or may not be listed). Not set for a drive that
  // VELDMOR_DRIVES does not map, which the mapping reports itself.
  bool dir_unreadable = false;
};

FoundFiles find_normal_files(std::string_view pattern);

}  // namespace veldmor
