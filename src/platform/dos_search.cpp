#include "platform/dos_search.h"

#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "platform/dos_wildcard.h"
#include "platform/host_path.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

bool has_wild_card(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// A listed host name comes back to the layer inside a path, read by the
// rules of a path given to it. A '\' outside a double-byte character then
// separates, and a name whose only dot is its last byte ("ABC.") names ABC:
// such a name would lead to another file, or none. DOS has no such names.
bool reads_back_as_itself(std::string_view name) {
  if (name.size() >= 2 && name.back() == '.' && name.find('.') == name.size() - 1) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (is_sjis_lead_byte(name[i]) && i + 1 < name.size()) {
      ++i;
    } else if (name[i] == '\\') {
      return false;
    }
  }
  return true;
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
    if (normal_file_exists(pattern)) {
      found.names.push_back(stored_name(*host));
    } else if (!found.dir_prefix.empty()) {
      auto dir = host_path(found.dir_prefix);
      found.dir_unreadable = dir && !list_host_directory(dir->empty() ? "." : *dir);
    }
    return found;
  }

  auto dir = host_path(found.dir_prefix.empty() ? std::string_view(".") : found.dir_prefix);
  if (!dir) return found;
  auto entries = list_host_directory(dir->empty() ? "." : *dir);
  if (!entries) {
    found.dir_unreadable = true;
    return found;
  }
  for (const auto& entry : *entries) {
    if (entry.kind == EntryKind::File && !entry.hidden && reads_back_as_itself(entry.name) &&
        match_dos_wildcard(entry.name, name)) {
      found.names.push_back(entry.name);
    }
  }
  return found;
}

}  // namespace veldmor
