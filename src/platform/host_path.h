// Turning a path of the suite's form into a host path: drive letters mapped
// through VELDMOR_DRIVES ("C=/srv/pc98/c;D=/mnt/d"), '\' to '/', names looked
// up without regard to ASCII case, and "ABC." naming the file ABC.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veldmor {

// None when the path's drive is not mapped (a message says so once).
std::optional<std::string> host_path(std::string_view path);

// Forget cached directory listings (the program changed nothing behind the
// cache's back; this is for tests that change the disk between calls).
void forget_directory_cache();

}  // namespace veldmor
