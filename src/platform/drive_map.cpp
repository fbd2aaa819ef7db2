#include "platform/drive_map.h"

#include <cstdint>
#include <optional>
#include <set>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/environment.h"
#include "text/program_message.h"
#include "text/sjis.h"

namespace veldmor {

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool starts_with_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && is_drive_letter(path[0]);
}

namespace {

// The mappings read from one value of VELDMOR_DRIVES.
std::vector<DriveMapping> parse_mappings(const std::string& value) {
  std::vector<DriveMapping> out;
  std::size_t i = 0;
  while (i <= value.size()) {
    std::size_t end = value.find(';', i);
    if (end == std::string::npos) end = value.size();
    std::string_view entry(value.data() + i, end - i);
    if (entry.size() >= 3 && is_drive_letter(entry[0]) && entry[1] == '=') {
      char letter = ascii_upper(entry[0]);
      bool seen = false;
      for (const auto& m : out) seen = seen || m.letter == letter;
      if (!seen) out.push_back({letter, std::string(entry.substr(2))});
    }
    i = end + 1;
  }
  return out;
}

std::uint64_t map_generation = 1;

// Read again only when the environment changed: every path with a drive
// asks for its root. A new value makes a new generation.
const std::vector<DriveMapping>& current_mappings() {
  static bool read = false;
  static std::uint64_t read_in = 0;
  static std::optional<std::string> read_from;
  static std::vector<DriveMapping> mappings;
  if (read && read_in == environment_generation()) return mappings;
  read_in = environment_generation();
  auto value = get_environment("VELDMOR_DRIVES");
  if (!read || value != read_from) {
    read_from = std::move(value);
    mappings = parse_mappings(read_from.value_or(""));
    read = true;
    ++map_generation;
  }
  return mappings;
}

}  // namespace

std::vector<DriveMapping> drive_mappings() { return current_mappings(); }

std::uint64_t drive_map_generation() {
  current_mappings();
  return map_generation;
}

std::optional<std::string> mapped_drive_root(char letter) {
  char upper = ascii_upper(letter);
  for (const auto& mapping : current_mappings()) {
    if (mapping.letter == upper) return mapping.root;
  }
  return std::nullopt;
}

std::string from_drive_current_directory(std::string_view path) {
  if (!starts_with_drive(path) || (path.size() > 2 && (path[2] == '\\' || path[2] == '/'))) {
    return std::string(path);
  }
  std::string absolute(path.substr(0, 2));
  std::optional<std::string> cwd = mapped_current_directory();
  if (cwd && ascii_upper((*cwd)[0]) == ascii_upper(path[0])) {
    absolute += cwd->substr(2);
    if (absolute.back() != '\\' || is_sjis_trail_at(absolute, absolute.size() - 1)) absolute += '\\';
  } else {
    absolute += '\\';
  }
  absolute += path.substr(2);
  return absolute;
}

namespace {

// The suite directories as recorded, each with a separator at its end.
std::set<std::string, std::less<>> suite_directories;
std::string last_noted;  // the directory recorded last, as given
bool only_host_paths = false;
std::set<char> reported_drives;

bool is_separator_at(std::string_view path, std::size_t i) {
  return (path[i] == '\\' || path[i] == '/') && !is_sjis_trail_at(path, i);
}

}  // namespace

void note_suite_directory(std::string_view dir) {
  // The same directory comes again for every file of a run.
  if (!starts_with_drive(dir) || dir == last_noted) return;
  last_noted = dir;
  std::string key(dir);
  if (key.size() > 2 && !is_separator_at(key, key.size() - 1)) key += '\\';
  suite_directories.insert(std::move(key));
}

namespace {

// Whether `path` begins with `dir`, its two kinds of separator alike and
// the drive letter in either case.
bool begins_with_directory(std::string_view path, std::string_view dir) {
  if (path.size() < dir.size() || ascii_upper(path[0]) != ascii_upper(dir[0])) return false;
  for (std::size_t i = 1; i < dir.size(); ++i) {
    bool both_separate = is_separator_at(path, i) && is_separator_at(dir, i);
    if (path[i] != dir[i] && !both_separate) return false;
  }
  return true;
}

}  // namespace

bool in_suite_directory(std::string_view path) {
  if (only_host_paths || !starts_with_drive(path)) return false;
  for (const std::string& dir : suite_directories) {
    if (begins_with_directory(path, dir)) return true;
    // The directory itself, written without its separator.
    std::string_view bare = std::string_view(dir).substr(0, dir.size() - 1);
    if (dir.size() > 3 && path.size() == bare.size() && begins_with_directory(path, bare)) return true;
  }
  return false;
}

void forget_suite_directories() {
  suite_directories.clear();
  last_noted.clear();
}

bool take_host_paths_only(bool only) {
  bool before = only_host_paths;
  only_host_paths = only;
  return before;
}

bool host_paths_only() { return only_host_paths; }

void report_unmapped_drive(char letter) {
  char upper = ascii_upper(letter);
  if (!reported_drives.insert(upper).second) return;
  console_err(program_message(std::string("drive ") + upper +
                              ": is not mapped to a host directory; set VELDMOR_DRIVES, for example "
                              "VELDMOR_DRIVES=\"C=/srv/pc98/c;D=/mnt/d\""));
}

std::string_view unmapped_drive_reason() {
  return only_host_paths ? "a drive letter names no directory on this host (host paths only, VELDMOR_DRIVES is not used)"
                         : "its drive is not mapped to a host directory (VELDMOR_DRIVES)";
}

}  // namespace veldmor
