// What the durable files' host part does on POSIX alone: a temporary gets
// the bits the umask leaves, and a local date and time converts to the
// seconds since 1970 it stands for through the zone's offsets from
// localtime_r, in a zone with summer time (its skipped and its repeated
// hour taken as the system's mktime takes them), given by its rules so that
// no zone file is needed.
#include "platform/durable_files.h"

#include <ctime>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform_fixtures.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::TempDir;

TEST(PosixDurableFiles, TemporaryGetsTheBitsTheUmaskLeaves) {
  TempDir dir;
  const std::string destination = dir / "A.IDX";
  std::set<std::string> names;
  for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    mode_t before = ::umask(mask);
    std::string error;
    auto temp = create_temp_beside(destination, ".veldmor-test-", &error);
    ::umask(before);
    ASSERT_TRUE(temp) << error;
    struct stat st {};
    ASSERT_EQ(::fstat(static_cast<int>(temp->file.handle), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask) << std::oct << mask;
    EXPECT_EQ(temp->path.rfind(dir / ".veldmor-test-", 0), 0u) << temp->path;
    names.insert(temp->path);
    close_file(temp->file);
  }
  EXPECT_EQ(names.size(), 3u);  // a new name each time
}

TEST(LocalTimes, ConvertThroughTheOffsetsOfAZoneWithSummerTime) {
  // The zone is taken again once TZ is back as it was (the guard ends last).
  struct ZoneTakenAgain {
    ~ZoneTakenAgain() { ::tzset(); }
  } taken_again;
  test::ScopedEnv zone("TZ", std::string("CET-1CEST,M3.5.0,M10.5.0/3"));
  ::tzset();
  struct Case {
    const char* what;
    LocalTime local;
    std::optional<std::int64_t> seconds;
  };
  const Case cases[] = {
      {"winter time", {2024, 1, 15, 12, 0, 0}, 1705316400},
      {"summer time", {2024, 7, 1, 12, 0, 0}, 1719828000},
      {"the last second before summer time", {2024, 3, 31, 1, 59, 59}, 1711846799},
      {"the first second of summer time", {2024, 3, 31, 3, 0, 0}, 1711846800},
      {"the hour the change to summer time skips: the offset from before", {2024, 3, 31, 2, 30, 0}, 1711848600},
      {"the last second before the hour that comes twice", {2024, 10, 27, 1, 59, 59}, 1729987199},
      {"the hour the change back repeats: the second time, in winter time", {2024, 10, 27, 2, 30, 0}, 1729992600},
      {"the hour after the change back", {2024, 10, 27, 3, 30, 0}, 1729996200},
      {"a new year across the date line of UTC", {1980, 1, 1, 0, 0, 0}, 315529200},
      {"a 29th of February in a year without one", {2023, 2, 29, 12, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unix_time_of_local(c.local), c.seconds) << c.what;
    if (!c.seconds || c.local.hour == 2) continue;
    LocalTime back = local_time(*c.seconds);
    EXPECT_EQ(back.year * 10000 + back.month * 100 + back.day, c.local.year * 10000 + c.local.month * 100 + c.local.day)
        << c.what;
    EXPECT_EQ(back.hour * 3600 + back.minute * 60 + back.second, c.local.hour * 3600 + c.local.minute * 60 + c.local.second)
        << c.what;
  }
}

}  // namespace
}  // namespace veldmor
