// Splitting a path into drive, directory, file name and extension, and
// merging the parts again. Works on the suite's path form ("C:\LOG\A.IDX")
// and on host paths alike; a '\' or '/' ends the directory part, except a
// 0x5C that is the second byte of a Shift-JIS double-byte character.
#pragma once

#include <string>
#include <string_view>

namespace veldmor {

struct PathParts {
  std::string drive;  // "C:" or empty
  std::string dir;    // up to and including the last separator, or empty
  std::string name;   // the file name without its extension
  std::string ext;    // the extension with its leading '.', or empty
};

// With the DOS limits: the directory keeps at most 65 characters, the name 8
// and the extension 4 (with the '.'). The whole path is split first, so a
// long directory never takes the place of the file name.
PathParts split_dos_path(std::string_view path);

// The same split with nothing cut, for host names longer than 8.3.
PathParts split_path_whole(std::string_view path);

// The name of split_dos_path, as a piece of `path`.
std::string_view dos_file_name(std::string_view path);

// The drive and directory of split_path_whole, as one piece of `path`.
std::string_view directory_prefix(std::string_view path);

// Drive, directory (with a '\' added when it ends in neither '\' nor '/'),
// name, then extension (a '.' put in front when it has none).
std::string merge_dos_path(const PathParts& parts);

}  // namespace veldmor
