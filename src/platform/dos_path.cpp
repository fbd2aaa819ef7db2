#include "platform/dos_path.h"

#include "text/sjis.h"

namespace veldmor {

namespace {

constexpr std::size_t max_dir_chars = 65;
constexpr std::size_t max_name_chars = 8;
constexpr std::size_t max_ext_chars = 4;  // the '.' included

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Position after the last separator, or 0. A 0x5C that is the second byte of
// a double-byte character is no separator.
std::size_t after_last_separator(std::string_view path) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (is_sjis_lead_byte(path[i]) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (is_separator(path[i])) end = i + 1;
  }
  return end;
}

// At most `limit` bytes, without splitting a double-byte character.
std::string_view cut_whole(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = 0;
  while (end < limit) {
    std::size_t next = end + (is_sjis_lead_byte(text[end]) ? 2 : 1);
    if (next > limit) break;
    end = next;
  }
  return text.substr(0, end);
}

std::string cut(std::string_view text, std::size_t limit, bool limited) {
  return std::string(limited ? cut_whole(text, limit) : text);
}

PathParts split(std::string_view path, bool limited) {
  PathParts parts;
  if (path.size() >= 2 && path[1] == ':' && !is_sjis_lead_byte(path[0])) {
    parts.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  std::size_t file_start = after_last_separator(path);
  parts.dir = cut(path.substr(0, file_start), max_dir_chars, limited);
  std::string_view file = path.substr(file_start);
  if (file == "." || file == "..") {
    parts.dir += std::string(file);
    return parts;
  }
  std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    parts.name = cut(file, max_name_chars, limited);
  } else {
    parts.name = cut(file.substr(0, dot), max_name_chars, limited);
    parts.ext = cut(file.substr(dot), max_ext_chars, limited);
  }
  return parts;
}

}  // namespace

PathParts split_dos_path(std::string_view path) { return split(path, true); }

std::string_view dos_file_name(std::string_view path) {
  std::size_t drive = path.size() >= 2 && path[1] == ':' && !is_sjis_lead_byte(path[0]) ? 2 : 0;
  std::string_view file = path.substr(drive + after_last_separator(path.substr(drive)));
  if (file == "." || file == "..") return {};
  return cut_whole(file.substr(0, file.rfind('.')), max_name_chars);
}

std::string_view directory_prefix(std::string_view path) {
  std::size_t drive = path.size() >= 2 && path[1] == ':' && !is_sjis_lead_byte(path[0]) ? 2 : 0;
  std::size_t file_start = drive + after_last_separator(path.substr(drive));
  std::string_view file = path.substr(file_start);
  return file == "." || file == ".." ? path : path.substr(0, file_start);
}

PathParts split_path_whole(std::string_view path) { return split(path, false); }

std::string merge_dos_path(const PathParts& parts) {
  std::string out = parts.drive;
  out += parts.dir;
  if (!parts.dir.empty()) {
    bool ends_in_separator = is_separator(parts.dir.back()) &&
                             !is_sjis_trail_at(parts.dir, parts.dir.size() - 1);
    if (!ends_in_separator) out += '\\';
  }
  out += parts.name;
  if (!parts.ext.empty()) {
    if (parts.ext.front() != '.') out += '.';
    out += parts.ext;
  }
  return out;
}

}  // namespace veldmor
