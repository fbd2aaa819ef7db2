#include <gtest/gtest.h>

#include "platform/host_path_split.h"

namespace veldmor {
namespace {

TEST(HostPathSplit, SplitsAfterTheLastSeparatorOfTheHost) {
  // Windows takes '\' for a separator too, except the 0x5C of a double-byte
  // character (0x95 0x5C); on POSIX it is a byte of a name.
  struct Case { std::string host, posix_dir, windows_dir; };
  const Case cases[] = {
      {"A.IDX", "", ""},
      {"/srv/log/A.IDX", "/srv/log/", "/srv/log/"},
      {"log/", "log/", "log/"},
      {"C:\\QORV\\LOG\\A.IDX", "", "C:\\QORV\\LOG\\"},
      {"d/x\\A.IDX", "d/", "d/x\\"},
      {"d\\\x95\\", "", "d\\"},
      {"d\\\x95\\X", "", "d\\"},
      {"d\\\x95", "", "d\\"},
  };
  for (const auto& c : cases) {
    const std::string& dir = host_backslash_separates() ? c.windows_dir : c.posix_dir;
    HostPathParts parts = split_host_path(c.host);
    EXPECT_EQ(parts.dir, dir) << c.host;
    EXPECT_EQ(parts.dir + parts.name, c.host) << c.host;
  }
}

}  // namespace
}  // namespace veldmor
