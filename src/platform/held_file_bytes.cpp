/*
 * Keeps a short list of whole files in memory, oldest first, each found by device and inode and
 * given back only if size and modification time also agree. Holding a file again moves it to the
 * end of the list.
 */
#include "platform/held_file_bytes.h"

#include <algorithm>
#include <vector>

namespace veldmor {

namespace {

struct HeldFile {
  FileStamp stamp;
  std::string bytes;
};

// A round trip holds a few files at a time (the archive, its working copy,
// the new archive); the oldest goes first.
constexpr std::size_t most_held_files = 4;

std::vector<HeldFile>& held_files() {
  static std::vector<HeldFile> held;
  return held;
}

bool same_file(const FileStamp& a, std::uint64_t device, std::uint64_t inode) {
  return a.device == device && a.inode == inode;
}

}  // namespace

void hold_file_bytes(const FileStamp& stamp, std::string bytes) {
  // Done before the checks, so bytes that are then refused still drop the older ones. It also
  // frees the file's own place, so that replacing one of four held files pushes out no other.
  forget_held_file_bytes(stamp.device, stamp.inode);
  if (!stamp.exists || (stamp.device == 0 && stamp.inode == 0)) return;
  if (bytes.size() != stamp.size || stamp.size > most_held_file_bytes) return;
  std::vector<HeldFile>& held = held_files();
  if (held.size() == most_held_files) held.erase(held.begin());
  held.push_back({stamp, std::move(bytes)});
}

// The pointer leads into the list: use it before the next call that holds or forgets bytes, which
// may move or destroy them.
const std::string* held_file_bytes(const FileStamp& now) {
  if (!now.exists || (now.device == 0 && now.inode == 0)) return nullptr;
  for (const HeldFile& file : held_files()) {
    const FileStamp& then = file.stamp;
    if (same_file(then, now.device, now.inode) && then.size == now.size && then.mtime_ns == now.mtime_ns) {
      return &file.bytes;
    }
  }
  return nullptr;
}

bool holds_file_bytes() { return !held_files().empty(); }

void forget_held_file_bytes(std::uint64_t device, std::uint64_t inode) {
  std::vector<HeldFile>& held = held_files();
  held.erase(std::remove_if(held.begin(), held.end(),
                            [&](const HeldFile& file) { return same_file(file.stamp, device, inode); }),
             held.end());
}

void forget_all_held_file_bytes() { held_files().clear(); }

}  // namespace veldmor
