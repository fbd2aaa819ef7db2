#include "platform/durable_files.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_path.h"
#include "platform/drive_map.h"
#include "platform/file_failure.h"
#include "platform/fault_hook.h"
#include "platform/host_path.h"

namespace veldmor {

namespace {

using file_failure::fail_errno;
using file_failure::resolve;

// What stat says of the file; none (with `error` set) when it cannot.
std::optional<struct stat> stat_of(std::string_view path, std::string* error) {
  auto host = resolve(path, error);
  if (!host) return std::nullopt;
  struct stat st {};
  if (::stat(host->c_str(), &st) != 0) {
    fail_errno(error, path);
    return std::nullopt;
  }
  return st;
}

}  // namespace

namespace {

// A name ending for a temporary: six letters and digits, a new one at each
// call (the open that makes the file refuses a name already there).
std::string temporary_ending() {
  static std::uint64_t state = [] {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000007u ^ static_cast<std::uint64_t>(now.tv_nsec) ^
           static_cast<std::uint64_t>(::getpid()) << 32;
  }();
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // splitmix64
  state += 0x9E3779B97F4A7C15u;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  std::string ending;
  for (int i = 0; i < 6; ++i, z /= 62) ending += letters[z % 62];
  return ending;
}

}  // namespace

std::optional<TempFile> create_temp_beside(std::string_view destination, std::string_view prefix, std::string* error) {
  // Only the directory is looked up: the destination's own name (often not
  // there yet) would cost a look at the directory.
  std::string_view dir_prefix = directory_prefix(destination);
  std::optional<std::string> dir = dir_prefix.empty() ? std::optional<std::string>("") : host_path(dir_prefix);
  if (!dir) {
    file_failure::fail(error, destination, unmapped_drive_reason());
    return std::nullopt;
  }
  // Made with the default bits for new files (those the umask leaves), as
  // a file the program creates.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = join_host_path(*dir, std::string(prefix) + temporary_ending());
    int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      note_file_added(temp, EntryKind::File);
      return TempFile{DosFile{fd, temp}, temp};
    }
    if (errno != EEXIST) break;
  }
  fail_errno(error, destination);
  return std::nullopt;
}

bool sync_file(DosFile& file, std::string* error) {
  if (::fsync(file.handle) != 0) return fail_errno(error, file.name);
  note_file_step("sync", file.name);
  return true;
}

std::optional<std::uint32_t> permission_bits(std::string_view path, std::string* error) {
  auto st = stat_of(path, error);
  if (!st) return std::nullopt;
  return static_cast<std::uint32_t>(st->st_mode & 07777);
}

bool set_permission_bits(DosFile& file, std::uint32_t bits, std::string* error) {
  if (::fchmod(file.handle, static_cast<mode_t>(bits & 07777)) != 0) return fail_errno(error, file.name);
  return true;
}

bool is_read_only_file(std::string_view path) {
  auto host = host_path(path);
  struct stat st {};
  return host && ::stat(host->c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool sync_directory_of(std::string_view path, std::string* error) {
  auto host = resolve(path, error);
  if (!host) return false;
  std::string dir = split_host_path(*host).dir;
  if (dir.empty()) dir.push_back('.');
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail_errno(error, path);
  bool ok = ::fsync(fd) == 0;
  if (!ok) fail_errno(error, path);
  ::close(fd);
  if (ok) note_file_step("sync-dir", dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir);
  return ok;
}

std::optional<std::int64_t> modification_time(std::string_view path, std::string* error) {
  auto st = stat_of(path, error);
  if (!st) return std::nullopt;
  return static_cast<std::int64_t>(st->st_mtim.tv_sec);
}

bool set_modification_time(DosFile& file, std::int64_t mtime_ns, std::string* error) {
  constexpr std::int64_t ns_per_second = 1000000000;
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1].tv_sec = static_cast<time_t>(mtime_ns / ns_per_second);
  times[1].tv_nsec = static_cast<long>(mtime_ns % ns_per_second);
  if (::futimens(static_cast<int>(file.handle), times) != 0) return fail_errno(error, file.name);
  return true;
}

std::optional<std::tm> local_calendar(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm {};
  if (::localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return tm;
}

namespace {

// Days from 1970-01-01 to the date in the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// The local time's offset from UTC at `t`, in seconds.
std::optional<std::int64_t> offset_at(std::int64_t t) {
  auto tm = local_calendar(t);
  if (!tm) return std::nullopt;
  return static_cast<std::int64_t>(tm->tm_gmtoff);
}

bool reads_as(std::int64_t t, const std::tm& wanted) {
  auto tm = local_calendar(t);
  return tm && tm->tm_year == wanted.tm_year && tm->tm_mon == wanted.tm_mon && tm->tm_mday == wanted.tm_mday &&
         tm->tm_hour == wanted.tm_hour && tm->tm_min == wanted.tm_min && tm->tm_sec == wanted.tm_sec;
}

}  // namespace

// Through localtime_r, which reads the zone once a run, where mktime would
// look at the zone file again at each call. The date and time read as UTC,
// less the offset in force a day after or a day before, whichever reads
// back as that date and time (the one after first: the hour that a change
// back to winter time repeats is taken the second time); a time that a
// change to summer time skips is taken with the offset from before. Both
// as glibc's mktime takes them.
std::optional<std::int64_t> calendar_seconds(std::tm local) {
  if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday < 1 || local.tm_mday > 31) return std::nullopt;
  std::int64_t as_utc = days_from_civil(static_cast<std::int64_t>(local.tm_year) + 1900,
                                        static_cast<unsigned>(local.tm_mon) + 1, static_cast<unsigned>(local.tm_mday)) *
                            86400 +
                        local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  constexpr std::int64_t day = 86400;
  auto before = offset_at(as_utc - day);
  auto after = offset_at(as_utc + day);
  if (!before || !after) return std::nullopt;
  for (std::int64_t offset : {*after, *before}) {
    if (reads_as(as_utc - offset, local)) return as_utc - offset;
  }
  return as_utc - *before;
}

}  // namespace veldmor
