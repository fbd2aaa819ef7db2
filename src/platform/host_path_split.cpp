#include "platform/host_path_split.h"

#include "platform/drive_map.h"
#include "text/sjis.h"

namespace veldmor {

HostPathParts split_host_path(std::string_view host) {
  // '/' (0x2F) is never the second byte of a double-byte character; a '\'
  // separates only where the host takes it for a separator and it is not
  // the second byte of one.
  const bool backslash = host_backslash_separates();
  std::size_t end = 0;
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (backslash && is_sjis_lead_byte(host[i]) && i + 1 < host.size()) {
      ++i;
      continue;
    }
    if (host[i] == '/' || (backslash && host[i] == '\\')) end = i + 1;
  }
  return {std::string(host.substr(0, end)), std::string(host.substr(end))};
}

std::string join_host_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  const bool drive_alone = host_backslash_separates() && out.size() == 2 && starts_with_drive(out);
  if (!drive_alone && !split_host_path(out).name.empty()) out += host_backslash_separates() ? '\\' : '/';
  out += name;
  return out;
}

}  // namespace veldmor
