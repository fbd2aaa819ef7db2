// A PATH entry is a host path, and names one directory for both searches
// along PATH: QORV's installation and the archiver of the templates.
#include <filesystem>

#include <gtest/gtest.h>

#include "driver/locator.h"
#include "platform/command_program.h"
#include "platform/host_path.h"
#include "platform/platform_fixtures.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::ScopedEnv;

TEST(PathEntries, NameTheSameHostDirectoryForTheInstallationAndTheArchiver) {
  const bool windows = host_backslash_separates();
  test::TempDir tmp;
  test::make_dir(tmp / "sub");
  test::make_dir(tmp / "elsewhere");
  for (const char* name : {"QORV.EXE", "QORV.CFG"}) test::write_bytes(tmp / "sub/" + name, "");
  const std::string archiver = tmp / (windows ? "sub/arc.exe" : "sub/arc");
  test::write_bytes(archiver, "");
  std::filesystem::permissions(archiver, std::filesystem::perms::owner_all);
  // The entry in the host's form, with a '\' before its last name (which
  // separates on POSIX too); on Windows its drive is mapped elsewhere, which
  // a host path does not heed.
  const std::string entry = tmp.path + "\\sub";
  ScopedEnv path("PATH", entry);
  ScopedEnv drives("VELDMOR_DRIVES", std::string(1, windows ? tmp.path[0] : 'C') + "=" + tmp / "elsewhere");
  test::ScopedCwd cwd(tmp / "elsewhere");

  auto config = locate_installation();
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(*config, entry + "\\QORV.CFG");
  auto program = find_program("arc");
  ASSERT_TRUE(program.has_value());
  EXPECT_TRUE(std::filesystem::equivalent(*program, archiver)) << *program;
}

}  // namespace
}  // namespace veldmor
