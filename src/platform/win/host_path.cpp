// Host paths on Windows: DOS paths are native. A suite path (one in a
// suite directory, drive_map.h) has its drive replaced by the folder that
// VELDMOR_DRIVES maps it to, or is refused when VELDMOR_DRIVES maps other
// drives only; anything else is used as it stands. The system looks names up without regard to case, so there is no
// cache of listings to keep.
#include "platform/host_path.h"

#include <algorithm>
#include <windows.h>

#include "platform/wide_text.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string with_search_pattern(std::string_view dir) {
  return join_host_path(dir.empty() ? "." : dir, "*");
}

}  // namespace

bool host_backslash_separates() { return true; }

namespace {

// The path with its drive replaced by `root`; a relative rest starts from
// the drive's current directory.
std::string onto_root(std::string_view given, std::string root) {
  const std::string absolute = from_drive_current_directory(given);
  std::string_view path = absolute;
  // The root's separators at its end go (not the 0x5C of a double-byte
  // character, nor the one of "D:\"); one '\' joins the rest.
  auto ends_in_separator = [](const std::string& text) {
    return !text.empty() && is_separator(text.back()) && !is_sjis_trail_at(text, text.size() - 1);
  };
  while (root.size() > 1 && ends_in_separator(root) && !(root.size() == 3 && root[1] == ':')) {
    root.pop_back();
  }
  path.remove_prefix(2);
  while (!path.empty() && is_separator(path.front())) path.remove_prefix(1);
  if (!ends_in_separator(root)) root += '\\';
  root += path;
  return root;
}

}  // namespace

char directory_separator_for(std::string_view) { return '\\'; }

std::optional<std::string> host_path(std::string_view path) {
  if (!in_suite_directory(path)) return std::string(path);
  auto root = mapped_drive_root(path[0]);
  if (!root) {
    // Without VELDMOR_DRIVES the suite is on this PC's own drives.
    if (drive_mappings().empty()) return std::string(path);
    report_unmapped_drive(path[0]);
    return std::nullopt;
  }
  return onto_root(path, std::move(*root));
}

std::optional<std::string> suite_reading_of(std::string_view host) {
  if (!starts_with_drive(host)) return std::nullopt;
  auto root = mapped_drive_root(host[0]);
  if (!root) return std::nullopt;
  return onto_root(host, std::move(*root));
}

void forget_directory_cache() {}

void distrust_directory_cache() {}

std::optional<std::string> host_path(std::string_view path, bool& listed_no_link) {
  listed_no_link = false;
  return host_path(path);
}

void note_file_added(std::string_view, std::optional<EntryKind>) {}

void note_file_removed(std::string_view) {}

void note_file_renamed(std::string_view, std::string_view, std::optional<EntryKind>) {}

std::optional<std::vector<DirectoryEntry>> list_host_directory(std::string_view host_dir) {
  auto pattern = wide_path(with_search_pattern(host_dir));
  if (!pattern) return std::nullopt;
  // Every entry, matched by the program itself: the system's own matching
  // would also take 8.3 short names ("*.IDX" meets LOG.IDXBAK as LOG~1.IDX).
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    return ::GetLastError() == ERROR_FILE_NOT_FOUND ? std::optional<std::vector<DirectoryEntry>>(
                                                          std::vector<DirectoryEntry>())
                                                    : std::nullopt;
  }
  std::vector<DirectoryEntry> out;
  bool failed = false;
  do {
    // A name with no CP932 form cannot be named by the program: left out.
    auto name = wide_to_cp932(data.cFileName);
    if (!name || *name == "." || *name == "..") continue;
    DWORD attrs = data.dwFileAttributes;
    DirectoryEntry entry;
    entry.kind = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Directory
                 : (attrs & FILE_ATTRIBUTE_DEVICE) != 0  ? EntryKind::Other
                                                         : EntryKind::File;
    entry.hidden = (attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0 ||
                   name->front() == '.';
    entry.name = std::move(*name);
    out.push_back(std::move(entry));
  } while (::FindNextFileW(find, &data));
  failed = ::GetLastError() != ERROR_NO_MORE_FILES;
  ::FindClose(find);
  if (failed) return std::nullopt;
  std::sort(out.begin(), out.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return out;
}

std::string stored_name(std::string_view host) {
  HostPathParts parts = split_host_path(host);
  auto wide = wide_path(host);
  if (!wide) return parts.name;
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileExW(wide->c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return parts.name;
  ::FindClose(find);
  return wide_to_cp932(data.cFileName).value_or(parts.name);
}

}  // namespace veldmor
