/*
 * Splits the target's path and rejoins it around a hidden name.
 */
#include "lzh/backup_name.h"

#include "platform/dos_path.h"

namespace veldmor {

std::string backup_path(std::string_view target_path) {
  PathParts parts = split_path_whole(target_path);
  // An extension of a lone dot is dropped: "A." gives ".A.veldmor-backup".
  std::string bare = parts.name + (parts.ext == "." ? "" : parts.ext);
  return parts.drive + parts.dir + "." + bare + std::string(backup_suffix);
}

}  // namespace veldmor
