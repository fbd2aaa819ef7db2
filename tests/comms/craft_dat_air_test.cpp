// AIR is a host path on both hosts: written as the old PC's path (C:\AIR,
// with C mapped to a copy) it names this PC's folder on Windows, and a
// message points at the copy's; on POSIX it goes through the map.
#include <gtest/gtest.h>

#include "comms/craft_dat.h"
#include "platform/host_path.h"
#include "platform/platform_fixtures.h"
#include "support/file_bytes.h"
#include "support/test_support.h"
#include "text/sjis.h"

namespace veldmor {
namespace {

using test::ScopedEnv;

TEST(CraftDatAir, IsAHostPathAndAMissIsToldWhereTheCopyHoldsCraftDat) {
  const bool windows = host_backslash_separates();
  test::TempDir tmp;
  // A folder name that no drive's root holds: the copy's C:\<name>.
  const std::string name = "AIR" + tmp.path.substr(tmp.path.find_last_of("/\\") + 1);
  test::make_dir(tmp / "c");
  test::make_dir(tmp / "c/" + name);
  test::write_bytes(tmp / "c/" + name + "/CRAFT.DAT",
                    test::craft_dat_bytes({.signboard_dir = "C:\\AIR\\KANBAN\\", .parties = {{"HPNEKO", 0}}}));
  const char letter = windows ? ascii_upper(tmp.path[0]) : 'C';
  ScopedEnv drives("VELDMOR_DRIVES", std::string(1, letter) + "=" + tmp / "c");

  struct Case {
    std::string air;
    bool read;             // CRAFT.DAT was read
    std::string told;      // on standard error
  };
  const std::string suite_form = std::string(1, letter) + ":\\" + name;
  const Case cases[] = {
      // The real folder: read on both hosts.
      {tmp / "c/" + name, true, ""},
      // The old PC's form: through the map on POSIX; on Windows this PC's
      // folder, which does not exist, and the copy is named, once a run.
      {suite_form, !windows,
       windows ? "veldmor: AIR=" + suite_form + " holds no CRAFT.DAT; AIR names a folder of this PC, not one "
                 "through VELDMOR_DRIVES: the copy's " + tmp.path + "/c\\" + name + " holds one\n"
               : ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.air);
    ScopedEnv air("AIR", c.air);
    CraftDatState state;
    SuiteSettings settings;
    std::string err = test::capture_stderr([&] {
      for (int run = 0; run < 2; ++run) {
        settings.target_path = "HPNEKO.IDX";
        read_craft_dat(settings, state);
      }
    });
    EXPECT_EQ(settings.craft_dat_loaded != 0, c.read);
    EXPECT_EQ(settings.forum_kind, c.read ? ForumKind::HomeParty : ForumKind::Forum);
    EXPECT_EQ(err, c.told);
  }
}

}  // namespace
}  // namespace veldmor
