// The POSIX layer's own part of host paths: names looked up without regard
// to case, and the cache of directory listings that this takes. Windows
// looks names up itself and keeps no listings.
#include "platform/host_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_files.h"
#include "platform/dos_search.h"
#include "platform/platform_fixtures.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::ScopedEnv;

TEST(HostPath, LooksUpNamesWithoutRegardToCaseExactNameFirst) {
  test::TempDir tmp;
  test::write_bytes(tmp / "Foo.idx", "1");
  test::write_bytes(tmp / "foo.IDX", "2");
  test::make_dir(tmp / "Log");
  test::write_bytes(tmp / "Log/a.txt", "3");
  test::write_bytes(tmp / "DATA", "file");  // comes before the directory in byte order
  test::make_dir(tmp / "data");
  test::write_bytes(tmp / "\x83\x61", "4");  // a second byte in the ASCII letter range
  ScopedEnv drives("VELDMOR_DRIVES", "C=" + tmp.path);
  struct Case { std::string path, host; };
  const Case cases[] = {
      {"C:\\foo.IDX", tmp / "foo.IDX"},   // exact
      {"C:\\Foo.idx", tmp / "Foo.idx"},   // exact
      {"C:\\FOO.IDX", tmp / "Foo.idx"},   // first in byte order
      {"C:\\LOG\\A.TXT", tmp / "Log/a.txt"},
      {"C:\\LOG\\NEW.TXT", tmp / "Log/NEW.TXT"},  // no match: as written
      {"C:\\Data\\X", tmp / "data/X"},    // a directory is wanted before the last part
      {"C:\\Data", tmp / "DATA"},
      {"C:\\\x83\x41", tmp / "\x83\x41"},  // not the same character as 0x83 0x61
  };
  // Each alone, as the first look that misses in its directory (the names
  // are gone through one by one); then all in a row (later misses use the
  // folded index), once without and once with the directories listed.
  for (const auto& c : cases) {
    forget_directory_cache();
    EXPECT_EQ(host_path(c.path).value_or("?"), c.host) << c.path << " alone";
  }
  forget_directory_cache();
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      ASSERT_TRUE(list_host_directory(tmp.path).has_value());
      ASSERT_TRUE(list_host_directory(tmp / "Log").has_value());
    }
    for (const auto& c : cases) EXPECT_EQ(host_path(c.path).value_or("?"), c.host) << c.path;
  }
}

TEST(HostPath, CacheFollowsTheProgramsOwnChangesAndLooksAgainWhenANameIsMissing) {
  test::TempDir tmp;
  test::write_bytes(tmp / "old.idx", "old");
  ASSERT_EQ(::symlink(tmp.path.c_str(), (tmp.path + "-link").c_str()), 0);
  std::string link = tmp.path + "-link";
  ScopedEnv drives("VELDMOR_DRIVES", "C=" + tmp.path + ";L=" + link);
  auto names = [](std::string_view pattern) { return find_normal_files(pattern).names; };
  using Names = std::vector<std::string>;
  ASSERT_EQ(names("C:*.*"), Names{"old.idx"});
  ASSERT_EQ(names("L:*.*"), Names{"old.idx"});  // the same directory under another spelling

  auto created = open_file("C:\\new.idx", OpenMode::Create);
  ASSERT_TRUE(created.has_value());
  ASSERT_TRUE(close_file(*created));
  EXPECT_EQ(host_path("C:\\NEW.IDX"), tmp / "new.idx");
  EXPECT_EQ(host_path("L:\\NEW.IDX"), link + "/new.idx");

  ASSERT_TRUE(rename_file("C:\\NEW.IDX", "C:\\moved.idx"));
  EXPECT_EQ(host_path("C:\\NEW.IDX"), tmp / "NEW.IDX");
  EXPECT_EQ(host_path("C:\\MOVED.IDX"), tmp / "moved.idx");

  ASSERT_TRUE(copy_file("C:\\OLD.IDX", "C:\\copy.idx"));
  ASSERT_TRUE(delete_file("C:\\OLD.IDX"));
  EXPECT_EQ(names("C:*.IDX"), (Names{"copy.idx", "moved.idx"}));
  EXPECT_EQ(names("L:*.IDX"), (Names{"copy.idx", "moved.idx"}));

  // Changes made behind the layer's back (by a program it ran): a name that
  // the cache does not hold, and a search, look at the directory again; a
  // name the cache holds is taken from it without another look.
  test::write_bytes(tmp / "other.idx", "x");
  ASSERT_EQ(::rename((tmp / "copy.idx").c_str(), (tmp / "COPY.idx").c_str()), 0);
  EXPECT_EQ(host_path("C:\\COPY.IDX"), tmp / "copy.idx");
  EXPECT_EQ(host_path("C:\\OTHER.IDX"), tmp / "other.idx");
  EXPECT_EQ(names("C:*.IDX"), (Names{"COPY.idx", "moved.idx", "other.idx"}));
  EXPECT_EQ(host_path("C:\\COPY.IDX"), tmp / "COPY.idx");
  ::unlink(link.c_str());
}

// An own change in a directory where no look has yet needed the time after
// one is noted without that time: the listing then proves nothing, and a
// name missing from it is looked for on the disk.
TEST(HostPath, AnOwnChangeNotedWithoutTheDirectorysTimeLeavesAMissToTheDisk) {
  test::TempDir tmp;
  test::write_bytes(tmp / "old.idx", "old");
  ScopedEnv drives("VELDMOR_DRIVES", "C=" + tmp.path);
  ASSERT_EQ(find_normal_files("C:*.IDX").names, std::vector<std::string>{"old.idx"});
  auto created = open_file("C:\\new.idx", OpenMode::Create);
  ASSERT_TRUE(created.has_value());
  ASSERT_TRUE(close_file(*created));
  test::write_bytes(tmp / "other.idx", "x");  // behind the layer's back
  EXPECT_EQ(host_path("C:\\OTHER.IDX"), tmp / "other.idx");
  EXPECT_EQ(host_path("C:\\NEW.IDX"), tmp / "new.idx");
}

// After a program has run, the cache is kept but not trusted: a name that
// is there as written is taken, and anything else looks at the disk, so
// that what the program created, renamed or removed is seen. Names
// beginning with '.' are the program's own and are taken as written.
TEST(HostPath, AfterAProgramRanTheDiskDecidesWhatTheCacheHolds) {
  test::TempDir tmp;
  test::write_bytes(tmp / "Kept.idx", "k");
  test::write_bytes(tmp / "Gone.idx", "g");
  test::write_bytes(tmp / "Renamed.idx", "r");
  test::write_bytes(tmp / ".Hidden", "h");
  ScopedEnv drives("VELDMOR_DRIVES", "C=" + tmp.path);
  ASSERT_EQ(find_normal_files("C:*.IDX").names.size(), 3u);
  ASSERT_EQ(host_path("C:\\GONE.IDX"), tmp / "Gone.idx");

  // What an archiver might do: extract a lower-case name, remove one file
  // and rename another to another case.
  test::write_bytes(tmp / "qorvind.$$$", "w");
  ASSERT_EQ(::unlink((tmp / "Gone.idx").c_str()), 0);
  ASSERT_EQ(::rename((tmp / "Renamed.idx").c_str(), (tmp / "RENAMED.IDX").c_str()), 0);
  distrust_directory_cache();

  EXPECT_EQ(host_path("C:\\Kept.idx"), tmp / "Kept.idx");
  EXPECT_EQ(host_path("C:\\KEPT.IDX"), tmp / "Kept.idx");
  EXPECT_EQ(host_path("C:\\QORVIND.$$$"), tmp / "qorvind.$$$");
  EXPECT_EQ(host_path("C:\\GONE.IDX"), tmp / "GONE.IDX");
  EXPECT_FALSE(normal_file_exists("C:\\GONE.IDX"));
  EXPECT_EQ(host_path("C:\\Renamed.idx"), tmp / "RENAMED.IDX");
  EXPECT_EQ(find_normal_files("C:*.IDX").names, (std::vector<std::string>{"Kept.idx", "RENAMED.IDX"}));

  EXPECT_EQ(host_path("C:\\.Hidden"), tmp / ".Hidden");
  EXPECT_EQ(host_path("C:\\.HIDDEN"), tmp / ".HIDDEN");
}

// A coarse file-system clock (FAT keeps two seconds) may leave a
// directory's time unchanged by a file created in the same tick: a listing
// made that close to the directory's time is read again, not trusted.
TEST(HostPath, AListingMadeWithinTheClockResolutionOfTheDirectorysTimeProvesNothing) {
  test::TempDir tmp;
  test::write_bytes(tmp / "old.idx", "old");
  ScopedEnv drives("VELDMOR_DRIVES", "C=" + tmp.path);
  struct stat before {};
  ASSERT_EQ(::stat(tmp.path.c_str(), &before), 0);
  ASSERT_EQ(find_normal_files("C:*.IDX").names, std::vector<std::string>{"old.idx"});

  // Behind the layer's back, then the directory's time put back as if the
  // clock had not moved.
  test::write_bytes(tmp / "new.idx", "new");
  const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, tmp.path.c_str(), times, 0), 0);

  EXPECT_EQ(host_path("C:\\NEW.IDX"), tmp / "new.idx");
  EXPECT_EQ(find_normal_files("C:*.IDX").names, (std::vector<std::string>{"new.idx", "old.idx"}));
}

// What the layer learnt of a name without listing its directory (the one
// name looked up there, found as written) and what a directory read showed
// of a name (no symbolic link) are held only until a program runs: then the
// disk is asked again. A link present when the directory was read is always
// followed.
TEST(HostPath, ANameFoundAsWrittenAndAListedNoLinkAreHeldUntilAProgramRuns) {
  test::TempDir tmp;
  test::make_dir(tmp / "AIR");
  test::make_dir(tmp / "LOG");
  test::write_bytes(tmp / "AIR/CRAFT.DAT", "c");
  test::write_bytes(tmp / "LOG/A.IDX", "a");
  test::write_bytes(tmp / "LOG/B.IDX", "b");
  test::write_bytes(tmp / "elsewhere", "e");
  ASSERT_EQ(::symlink((tmp / "elsewhere").c_str(), (tmp / "LOG/L.IDX").c_str()), 0);
  ScopedEnv drives("VELDMOR_DRIVES", "C=" + tmp.path);
  ASSERT_EQ(host_path("C:\\AIR\\CRAFT.DAT"), tmp / "AIR/CRAFT.DAT");
  ASSERT_EQ(find_normal_files("C:\\LOG\\*.IDX").names.size(), 3u);
  EXPECT_EQ(link_followed_path("C:\\LOG\\A.IDX"), "C:\\LOG\\A.IDX");
  EXPECT_EQ(link_followed_path("C:\\LOG\\L.IDX"), tmp / "elsewhere");

  // Behind the layer's back, as a program it ran might: the one name gets
  // another case, a listed file becomes a link.
  ASSERT_EQ(::rename((tmp / "AIR/CRAFT.DAT").c_str(), (tmp / "AIR/craft.dat").c_str()), 0);
  ASSERT_EQ(::unlink((tmp / "LOG/B.IDX").c_str()), 0);
  ASSERT_EQ(::symlink((tmp / "elsewhere").c_str(), (tmp / "LOG/B.IDX").c_str()), 0);
  distrust_directory_cache();
  EXPECT_EQ(host_path("C:\\AIR\\CRAFT.DAT"), tmp / "AIR/craft.dat");
  EXPECT_EQ(link_followed_path("C:\\LOG\\B.IDX"), tmp / "elsewhere");
  EXPECT_EQ(link_followed_path("C:\\LOG\\A.IDX"), "C:\\LOG\\A.IDX");
  forget_directory_cache();
}

}  // namespace
}  // namespace veldmor
