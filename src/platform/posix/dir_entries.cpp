/*
 * Lists a directory's names in byte order, without "." and "..", or gives none if it cannot be
 * opened or read to its end.
 */
#include "platform/dir_entries.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>

#include "platform/host_path.h"

namespace veldmor {

std::optional<std::vector<std::string>> list_directory_names(std::string_view dir) {
  std::optional<std::string> host = dir.empty() ? std::optional<std::string>(".") : host_path(dir);
  if (!host) return std::nullopt;
  DIR* d = ::opendir(host->empty() ? "." : host->c_str());
  if (d == nullptr) return std::nullopt;
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null at the end and on failure alike; only a changed errno tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(d);
    if (entry == nullptr) break;
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  bool failed = errno != 0;
  ::closedir(d);
  if (failed) return std::nullopt;
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace veldmor
