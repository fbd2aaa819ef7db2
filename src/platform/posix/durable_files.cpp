#include "platform/durable_files.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::optional<TempFile> create_temp_beside(std::string_view destination, std::string_view prefix, std::string* error) {
  auto host = resolve(destination, error);
  if (!host) return std::nullopt;
  std::string temp = split_host_path(*host).dir + std::string(prefix) + "XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    fail_errno(error, destination);
    return std::nullopt;
  }
  // mkostemp makes the file 0600; a new file's bits are the umask's, asked
  // for once a run (only the asking changes it, and puts it back).
  static const mode_t mask = [] {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  if (::fchmod(fd, 0666 & ~mask) != 0) {
    fail_errno(error, destination);
    ::close(fd);
    ::unlink(temp.c_str());
    return std::nullopt;
  }
  note_file_added(temp, EntryKind::File);
  return TempFile{DosFile{fd, temp}, temp};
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

std::optional<std::tm> local_calendar(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm {};
  if (::localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return tm;
}

std::optional<std::int64_t> calendar_seconds(std::tm local) {
  errno = 0;
  std::time_t t = ::mktime(&local);
  if (t == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

}  // namespace veldmor
