#include "platform/dos_text_mode.h"

#include <cstring>

#include "platform/dos_files.h"

namespace veldmor {

void to_text_mode(std::string& raw) {
  // In place: the runs between CRs are moved down whole, one per line.
  std::size_t end = raw.find('\x1a');
  if (end != std::string::npos) raw.resize(end);
  std::size_t kept = raw.find('\r');
  if (kept == std::string::npos) return;
  for (std::size_t from = kept + 1; from < raw.size();) {
    std::size_t next = raw.find('\r', from);
    if (next == std::string::npos) next = raw.size();
    std::memmove(raw.data() + kept, raw.data() + from, next - from);
    kept += next - from;
    from = next + 1;
  }
  raw.resize(kept);
}

std::optional<std::string> read_text_file(std::string_view path) {
  std::string raw;
  if (!read_whole_file(path, raw)) return std::nullopt;
  to_text_mode(raw);
  return raw;
}

}  // namespace veldmor
