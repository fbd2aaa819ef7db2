#include "platform/drive_map.h"

#include "platform/environment.h"
#include "text/sjis.h"

namespace veldmor {

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool starts_with_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && is_drive_letter(path[0]);
}

std::vector<DriveMapping> drive_mappings() {
  std::vector<DriveMapping> out;
  std::string value = get_environment("VELDMOR_DRIVES").value_or("");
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

std::optional<std::string> mapped_drive_root(char letter) {
  char upper = ascii_upper(letter);
  for (const auto& mapping : drive_mappings()) {
    if (mapping.letter == upper) return mapping.root;
  }
  return std::nullopt;
}

}  // namespace veldmor
