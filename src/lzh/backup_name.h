// The name of the backup that a round trip keeps beside its target while
// the pack runs. veldmor-lzh knows it too: it is the one second name of an
// archive that an update may leave with the content from before.
#pragma once

#include <string>
#include <string_view>

namespace veldmor {

constexpr std::string_view backup_suffix = ".veldmor-backup";

// The hidden backup beside the target: ".NAME.EXT.veldmor-backup" in the
// target's directory. Names beginning with '.' are never met by a search.
std::string backup_path(std::string_view target_path);

}  // namespace veldmor
