/*
 * Finds a program beside the running one by swapping the last component of the executable's path,
 * and compares files by device and inode, so two links to one file match.
 */
#include "platform/program_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace veldmor {

namespace {

// The running program's file, as the kernel names it.
std::optional<std::string> running_program() {
  std::string buffer(256, '\0');
  for (;;) {
    // readlink cuts a long path without an error, so a full buffer counts as cut: 256 bytes in a
    // buffer of 256 lead to another try with 512.
    ssize_t got = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (got < 0) return std::nullopt;
    if (static_cast<std::size_t>(got) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(got));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::optional<std::string> installed_program(std::string_view name) {
  auto self = running_program();
  if (!self) return std::nullopt;
  std::size_t slash = self->rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string path = self->substr(0, slash + 1) + std::string(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return path;
}

bool same_file(std::string_view a, std::string_view b) {
  struct stat sa {}, sb {};
  if (::stat(std::string(a).c_str(), &sa) != 0 || ::stat(std::string(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace veldmor
