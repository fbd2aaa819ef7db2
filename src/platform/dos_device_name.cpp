/*
 * Compares the part of the name before its first dot, trailing blanks removed, with the device
 * names: "com1 .txt" matches, while "COM0" and "COM10" do not.
 */
#include "platform/dos_device_name.h"

#include "text/sjis.h"

namespace veldmor {

bool is_dos_device_name(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view device : {"NUL", "CON", "AUX", "PRN"}) {
    if (equals_ascii_nocase(stem, device)) return true;
  }
  if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9') {
    std::string_view port = stem.substr(0, 3);
    return equals_ascii_nocase(port, "COM") || equals_ascii_nocase(port, "LPT");
  }
  return false;
}

}  // namespace veldmor
