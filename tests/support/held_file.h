// A file kept from other programs while a test runs, in the host's own way
// (a file made read-only: make_read_only of support/test_support.h).
#pragma once

#include <string>

namespace veldmor::test {

// Keeps the file busy while it lives, as another program using it would.
// On Windows it is held open without sharing (share mode none), so that
// every other open fails. POSIX has no such open: the file loses its
// permissions (mode 000), and where that does not bar this process (root)
// it becomes a running program's file instead, which no one may open for
// writing; its content is then that program's.
struct HeldFile {
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  std::string path;
  bool bars_reading = false;  // opens for reading fail too, not only writes
  long long holder = -1;      // POSIX: the process that runs the file, or -1
};

// A file that may be read while this lives, but whose name no rename can
// take over: on Windows it is held open without delete sharing; on Linux it
// gets the immutable attribute, which only root may set (`barred` is false
// where it could not be set).
struct ReplaceBarred {
  explicit ReplaceBarred(const std::string& path);
  ~ReplaceBarred();
  ReplaceBarred(const ReplaceBarred&) = delete;
  ReplaceBarred& operator=(const ReplaceBarred&) = delete;
  std::string path;
  bool barred = false;
  long long holder = -1;  // Windows: the handle
};

}  // namespace veldmor::test
