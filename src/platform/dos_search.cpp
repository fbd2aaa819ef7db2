#include "platform/dos_search.h"

#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "platform/dos_wildcard.h"
#include "platform/host_path.h"

namespace veldmor {

namespace {

bool has_wild_card(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

FoundFiles find_normal_files(std::string_view pattern) {
  FoundFiles found;
  PathParts parts = split_path_whole(pattern);
  found.dir_prefix = parts.drive + parts.dir;
  std::string_view name = pattern.substr(found.dir_prefix.size());
  if (name.empty()) return found;

  if (!has_wild_card(name)) {
    // One name: looked up as any path is, reported as stored.
    auto host = host_path(pattern);
    if (!host) return found;
    // A normal file: hidden ones are left out as in any search.
    if (normal_file_exists(pattern)) found.names.push_back(stored_name(*host));
    return found;
  }

  auto dir = host_path(found.dir_prefix.empty() ? std::string_view(".") : found.dir_prefix);
  if (!dir) return found;
  auto entries = list_host_directory(dir->empty() ? "." : *dir);
  if (!entries) return found;
  for (const auto& entry : *entries) {
    if (entry.kind == EntryKind::File && !entry.hidden &&
        match_dos_wildcard(entry.name, name)) {
      found.names.push_back(entry.name);
    }
  }
  return found;
}

}  // namespace veldmor
