// What the durable files' host part does on POSIX alone: a temporary gets
// the bits the umask leaves, and a local date and time converts to the time
// it stands for also across a change to summer time and back, in a zone
// given by its rules (no zone file needed).
#include "platform/durable_files.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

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

// Central European time: UTC+1, summer time UTC+2 from the last Sunday of
// March 01:00 UTC to the last Sunday of October 01:00 UTC.
struct ZoneRules {
  ZoneRules() {
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
  }
  ~ZoneRules() {
    ::unsetenv("TZ");
    ::tzset();
  }
};

TEST(PosixDurableFiles, LocalTimeStandsForTheSameTimeAcrossSummerTime) {
  ZoneRules zone;
  struct Case {
    std::int64_t unix_seconds;
    LocalTime local;
  };
  const Case cases[] = {
      {1704110400, {2024, 1, 1, 13, 0, 0}},     // winter
      {1718798400, {2024, 6, 19, 14, 0, 0}},    // summer
      {1711846799, {2024, 3, 31, 1, 59, 59}},   // the last second before summer time
      {1711846800, {2024, 3, 31, 3, 0, 0}},     // its first
      {1729987199, {2024, 10, 27, 1, 59, 59}},  // before the hour that comes twice
      {1729994400, {2024, 10, 27, 3, 0, 0}},    // after it
  };
  for (const Case& c : cases) {
    LocalTime local = local_time(c.unix_seconds);
    EXPECT_EQ(local.year, c.local.year) << c.unix_seconds;
    EXPECT_EQ(local.month, c.local.month) << c.unix_seconds;
    EXPECT_EQ(local.day, c.local.day) << c.unix_seconds;
    EXPECT_EQ(local.hour, c.local.hour) << c.unix_seconds;
    EXPECT_EQ(local.minute, c.local.minute) << c.unix_seconds;
    EXPECT_EQ(local.second, c.local.second) << c.unix_seconds;
    EXPECT_EQ(unix_time_of_local(c.local), c.unix_seconds) << c.unix_seconds;
  }
  // No such day.
  EXPECT_FALSE(unix_time_of_local({2023, 2, 29, 12, 0, 0}));
}

}  // namespace
}  // namespace veldmor
