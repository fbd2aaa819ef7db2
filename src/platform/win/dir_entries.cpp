/*
 * Maps a directory path to its host form and keeps just the names from its listing, in order.
 */
#include "platform/dir_entries.h"

#include "platform/host_path.h"

namespace veldmor {

std::optional<std::vector<std::string>> list_directory_names(std::string_view dir) {
  auto host = host_path(dir);
  if (!host) return std::nullopt;
  auto entries = list_host_directory(*host);
  // No listing gives none; an empty one gives an empty vector.
  if (!entries) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(entries->size());
  for (auto& entry : *entries) names.push_back(std::move(entry.name));
  return names;
}

}  // namespace veldmor
