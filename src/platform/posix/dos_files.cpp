#include "platform/dos_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/drive_map.h"
#include "platform/file_failure.h"
#include "platform/fault_hook.h"
#include "platform/held_file_bytes.h"
#include "platform/host_path.h"

namespace veldmor {

namespace {

constexpr std::size_t copy_chunk_bytes = 65536;

using file_failure::fail;
using file_failure::fail_errno;
using file_failure::resolve;

int fd_of(const DosFile& file) { return static_cast<int>(file.handle); }

bool is_read_only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// Asked for once a run: only the asking changes the umask, and puts it back.
mode_t default_file_mode() {
  static const mode_t mask = [] {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return 0666 & ~mask;
}

}  // namespace

namespace {

// Why an existing file is refused, or none: only regular files are opened,
// and a read-only file never for writing.
const char* refusal(const struct stat& st, bool writing) {
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file";
  if (writing && is_read_only(st)) return "file is read-only";
  return nullptr;
}

// Opens a file that must exist. It is opened first and looked at
// afterwards, which spares a look before the open on every file of a run.
// O_NONBLOCK keeps the open of a FIFO or a device from waiting (open_file
// refuses such a file after its open); on a regular file it changes
// nothing. -1 when it cannot be opened, with the failure said: a directory
// or a read-only file the way the layer refuses it, not by the system's
// error.
int open_existing(const std::string& host, std::string_view path, bool writing) {
  int fd = ::open(host.c_str(), (writing ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) return fd;
  int open_errno = errno;
  struct stat st {};
  if (::stat(host.c_str(), &st) == 0) {
    if (const char* why = refusal(st, writing)) {
      fail(path, why);
      return -1;
    }
  }
  errno = open_errno;
  fail_errno(path);
  return -1;
}

// What a file opened by open_existing for reading is, when a read of it
// said nothing of its kind (it failed, or found nothing): true for a
// regular file, else false with the refusal said as open_file says it.
bool regular_after_read(int fd, std::string_view path, int read_errno, struct stat& st) {
  if (::fstat(fd, &st) != 0) {
    fail_errno(path);
    return false;
  }
  if (const char* why = refusal(st, false)) {
    fail(path, why);
    return false;
  }
  if (read_errno != 0) {
    errno = read_errno;
    fail_errno(path);
    return false;
  }
  return true;
}

// open_file, also giving what fstat said of the opened file.
std::optional<DosFile> open_checked(std::string_view path, OpenMode mode, struct stat& st) {
  auto host = resolve(path);
  if (!host) return std::nullopt;
  bool writing = mode != OpenMode::Read;
  bool existed = true;
  int fd = -1;
  if (mode == OpenMode::Create) {
    existed = ::stat(host->c_str(), &st) == 0;
    if (const char* why = existed ? refusal(st, true) : nullptr) {
      fail(path, why);
      return std::nullopt;
    }
    // No O_TRUNC: the file is cut only once it is known to be writable.
    fd = ::open(host->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      fail_errno(path);
      return std::nullopt;
    }
  } else {
    fd = open_existing(*host, path, writing);
    if (fd < 0) return std::nullopt;
  }
  DosFile file{fd, std::string(path)};
  // Look at what was opened: the name may have changed hands.
  const char* refused = nullptr;
  if (::fstat(fd, &st) != 0) {
    refused = std::strerror(errno);
  } else if (existed) {
    refused = refusal(st, writing);
  } else if (!S_ISREG(st.st_mode)) {
    refused = "is not a regular file";
  }
  if (refused != nullptr) {
    fail(path, refused);
    ::close(fd);
    return std::nullopt;
  }
  file.read_only = is_read_only(st);
  if (mode != OpenMode::Create) file.size = static_cast<std::uint64_t>(st.st_size);
  if (mode == OpenMode::Create) {
    if (::ftruncate(fd, 0) != 0) {
      fail_errno(path);
      ::close(fd);
      return std::nullopt;
    }
    if (!existed) note_file_added(*host, EntryKind::File);
  }
  return file;
}

}  // namespace

namespace {

// What a look at a file gives, from what stat said of it.
FileStamp stamp_of(const struct stat& st) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.regular = S_ISREG(st.st_mode);
  stamp.bits = static_cast<std::uint32_t>(st.st_mode & 07777);
  stamp.names = static_cast<std::uint64_t>(st.st_nlink);
  return stamp;
}

}  // namespace

std::optional<DosFile> open_file(std::string_view path, OpenMode mode) {
  FileStamp look;
  return open_file(path, mode, look);
}

std::optional<DosFile> open_file(std::string_view path, OpenMode mode, FileStamp& look) {
  struct stat st {};
  auto file = open_checked(path, mode, st);
  if (!file) return file;
  look = stamp_of(st);
  // What is held of a file opened for writing may no longer be its bytes.
  if (mode != OpenMode::Read) forget_held_file_bytes(look.device, look.inode);
  return file;
}

namespace {

// Reads up to `count` bytes into `out` with `read_some(buffer, size, done)`
// (one read system call for the part not yet read) until the count or the
// end of the file.
template <typename ReadSome>
bool read_up_to(DosFile& file, std::size_t count, std::string& out, ReadSome read_some) {
  // Sized, not cleared: the read overwrites what it keeps, and a buffer
  // used again for reads of one size is not filled for each.
  out.resize(count);
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = read_some(out.data() + got, count - got, got);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_errno(file.name);
      out.resize(got);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

}  // namespace

bool read_file(DosFile& file, std::size_t count, std::string& out) {
  return read_up_to(file, count, out,
                    [&](char* into, std::size_t size, std::size_t) { return ::read(fd_of(file), into, size); });
}

bool read_file_at(DosFile& file, std::uint64_t offset, std::size_t count, std::string& out) {
  return read_up_to(file, count, out, [&](char* into, std::size_t size, std::size_t done) {
    return ::pread(fd_of(file), into, size, static_cast<off_t>(offset + done));
  });
}

bool write_file(DosFile& file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_of(file), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_errno(file.name);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool write_file_at(DosFile& file, std::uint64_t offset, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd_of(file), bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_errno(file.name);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool seek_file(DosFile& file, std::int64_t offset, SeekFrom from) {
  int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  if (::lseek(fd_of(file), static_cast<off_t>(offset), whence) < 0) {
    fail_errno(file.name);
    return false;
  }
  return true;
}

bool close_file(DosFile& file) {
  if (file.handle < 0) return true;
  int rc = ::close(fd_of(file));
  file.handle = -1;
  if (rc != 0) {
    fail_errno(file.name);
    return false;
  }
  return true;
}

bool read_whole_file(std::string_view path, std::string& raw) {
  auto host = resolve(path);
  if (!host) return false;
  int fd = open_existing(*host, path, false);
  if (fd < 0) return false;
  // The first read goes into the room the buffer had (the size of the file
  // it held last, or 4 KiB when it held none) and one byte more. A read
  // that brings bytes and stops short of the room is the end of a regular
  // file, which needs no look to tell (what something else, a FIFO, gave so
  // far is all it gives). Only a read that fills the room, brings nothing
  // or fails is followed by a look at the file (fstat): anything but a
  // regular file is then refused as open_file refuses it, and a regular
  // file that filled the room is read on, in a buffer of its size and one
  // byte more, to its end.
  constexpr std::size_t least_room = 4096;
  // Sized, not cleared: the read overwrites what it keeps.
  raw.resize((raw.empty() ? least_room : raw.size()) + 1);
  std::size_t got = 0;
  bool ok = true;
  ssize_t n = 0;
  do n = ::read(fd, raw.data(), raw.size());
  while (n < 0 && errno == EINTR);
  if (n > 0 && static_cast<std::size_t>(n) < raw.size()) {
    got = static_cast<std::size_t>(n);
  } else {
    struct stat st {};
    if (!regular_after_read(fd, path, n < 0 ? errno : 0, st)) {
      ::close(fd);
      raw.clear();
      return false;
    }
    got = static_cast<std::size_t>(n);
    if (got == raw.size()) {
      const std::size_t size_at_open = static_cast<std::size_t>(st.st_size);
      if (raw.size() < size_at_open + 1) raw.resize(size_at_open + 1);
      for (;;) {
        if (got == raw.size()) raw.resize(raw.size() + copy_chunk_bytes);
        n = ::read(fd, raw.data() + got, raw.size() - got);
        if (n < 0) {
          if (errno == EINTR) continue;
          fail_errno(path);
          ok = false;
          break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        if (got >= size_at_open && got < raw.size()) break;  // a short read of a regular file: its end
      }
    }
  }
  raw.resize(got);
  ::close(fd);
  return ok;
}

bool read_file_start(std::string_view path, std::size_t count, std::string& bytes) {
  auto host = resolve(path);
  if (!host) return false;
  int fd = open_existing(*host, path, false);
  if (fd < 0) return false;
  // Sized, not cleared: the read overwrites what it keeps.
  bytes.resize(count);
  ssize_t n = 0;
  do n = ::read(fd, bytes.data(), count);
  while (n < 0 && errno == EINTR);
  // One read: it brings the count, or stops short at a regular file's end.
  // A read that brings nothing or fails is followed by a look at the file:
  // an empty regular file, or something refused as open_file refuses it.
  bool ok = true;
  if (n <= 0 && count != 0) {
    struct stat st {};
    ok = regular_after_read(fd, path, n < 0 ? errno : 0, st);
  }
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  ::close(fd);
  return ok;
}

bool normal_file_exists(std::string_view path) {
  auto host = host_path(path);
  if (!host) return false;
  HostPathParts parts = split_host_path(*host);
  if (parts.name.empty() || parts.name[0] == '.') return false;
  struct stat st {};
  return ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// Removes the name `host` (that `path` gave) and tells the cache.
bool unlink_host(std::string_view path, const std::string& host) {
  if (::unlink(host.c_str()) != 0) {
    fail_errno(path);
    return false;
  }
  note_file_removed(host);
  note_file_step("remove", host);
  return true;
}

}  // namespace

bool delete_file(std::string_view path) {
  auto host = resolve(path);
  if (!host) return false;
  struct stat st {};
  if (::lstat(host->c_str(), &st) != 0) {
    fail_errno(path);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    fail(path, "is a directory");
    return false;
  }
  if (S_ISREG(st.st_mode) && is_read_only(st)) {
    fail(path, "file is read-only");
    return false;
  }
  return unlink_host(path, *host);
}

bool delete_writable_file(std::string_view path) {
  auto host = resolve(path);
  return host && unlink_host(path, *host);
}

bool rename_file(std::string_view from, std::string_view to, bool of_a_file) {
  auto a = resolve(from);
  if (!a) return false;
  auto b = resolve(to);
  if (!b) return false;
  struct stat src {}, dst {};
  if (of_a_file) {
    src.st_mode = S_IFREG;  // the caller's own new file: no other name of it is at `to`
  } else if (::lstat(a->c_str(), &src) != 0) {
    fail_errno(from);
    return false;
  }
  const bool to_exists = ::stat(b->c_str(), &dst) == 0;
  bool same = !of_a_file && to_exists && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino;
  if (!same && to_exists && S_ISREG(dst.st_mode) && is_read_only(dst)) {
    fail(to, "file is read-only");
    return false;
  }
  if (::rename(a->c_str(), b->c_str()) != 0) {
    fail_errno(from);
    return false;
  }
  if (*a != *b) {
    // What was renamed is what the look before the rename saw, unless a link.
    std::optional<EntryKind> kind;
    if (S_ISREG(src.st_mode)) kind = EntryKind::File;
    if (S_ISDIR(src.st_mode)) kind = EntryKind::Directory;
    note_file_renamed(*a, *b, kind);
  }
  note_file_step("rename", *a, *b);
  return true;
}

bool rename_file_new(std::string_view from, std::string_view to, bool of_a_file) {
  auto a = resolve(from);
  if (!a) return false;
  auto b = resolve(to);
  if (!b) return false;
  int done = ::renameat2(AT_FDCWD, a->c_str(), AT_FDCWD, b->c_str(), RENAME_NOREPLACE);
  if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the flag: a second name, which cannot replace
    // anything, then the first name goes.
    done = ::link(a->c_str(), b->c_str());
    if (done == 0 && ::unlink(a->c_str()) != 0) {
      int saved = errno;
      ::unlink(b->c_str());
      errno = saved;
      done = -1;
    }
  }
  if (done != 0) {
    if (errno == EEXIST) {
      fail(to, "a file of that name exists");
    } else {
      fail_errno(from);
    }
    return false;
  }
  note_file_renamed(*a, *b, of_a_file ? std::optional<EntryKind>(EntryKind::File) : std::nullopt);
  note_file_step("rename", *a, *b);
  return true;
}

NameKind name_kind(std::string_view path) {
  auto host = host_path(path);
  struct stat st {};
  if (!host || ::lstat(host->c_str(), &st) != 0) return NameKind::Missing;
  if (S_ISLNK(st.st_mode)) return NameKind::Link;
  if (S_ISREG(st.st_mode)) return NameKind::File;
  if (S_ISDIR(st.st_mode)) return NameKind::Directory;
  return NameKind::Other;
}

std::optional<std::string> link_followed_path(std::string_view path) {
  bool listed_no_link = false;
  auto host = host_path(path, listed_no_link);
  if (!host) {
    fail(path, unmapped_drive_reason());
    return std::nullopt;
  }
  // A name the directory read showed as no link (the search's files) needs
  // no look of its own.
  if (listed_no_link) return std::string(path);
  // As many links as the system itself follows in one path (MAXSYMLINKS).
  constexpr int most_links = 40;
  std::string at = *host;
  for (int i = 0; i <= most_links; ++i) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      if (i == 0) return std::string(path);
      return at;
    }
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0) {
      fail_errno(path);
      return std::nullopt;
    }
    if (static_cast<std::size_t>(n) >= target.size()) {
      fail(path, "its link changed while it was read");
      return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(n));
    // The layer reads '\' as a separator: a target with one cannot be
    // given back to it as the same name.
    if (target.empty() || target.find('\\') != std::string::npos) {
      fail(path, "the symbolic link points to a name that cannot be followed");
      return std::nullopt;
    }
    if (target[0] == '/') {
      at = target;
    } else {
      std::size_t slash = at.rfind('/');
      at = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + target;
    }
  }
  fail(path, "too many levels of symbolic links");
  return std::nullopt;
}

namespace {

// What stat says of the file at `path`; none (the failure recorded) when it
// cannot be looked at.
std::optional<struct stat> stat_of(std::string_view path) {
  auto host = resolve(path);
  if (!host) return std::nullopt;
  struct stat st {};
  if (::stat(host->c_str(), &st) != 0) {
    fail_errno(path);
    return std::nullopt;
  }
  return st;
}

}  // namespace

std::optional<std::uint64_t> name_count(std::string_view path) {
  auto st = stat_of(path);
  if (!st) return std::nullopt;
  return static_cast<std::uint64_t>(st->st_nlink);
}

bool is_same_file(std::string_view a, std::string_view b) {
  FileStamp x = stat_file(a), y = stat_file(b);
  return x.exists && y.exists && x.device == y.device && x.inode == y.inode;
}

bool link_file(std::string_view from, std::string_view to, bool of_a_file) {
  auto a = resolve(from);
  if (!a) return false;
  auto b = resolve(to);
  if (!b) return false;
  if (fault_refuses("link")) {
    fail(to, "second names are refused (VELDMOR_FAULT)");
    return false;
  }
  if (::link(a->c_str(), b->c_str()) != 0) {
    fail_errno(to);
    return false;
  }
  note_file_added(*b, of_a_file ? std::optional<EntryKind>(EntryKind::File) : std::nullopt);
  note_file_step("link", *a, *b);
  return true;
}

bool copy_file(std::string_view from, std::string_view to, CopyFlush flush) {
  auto src = open_file(from, OpenMode::Read);
  if (!src) return false;
  auto host = resolve(to);
  if (!host) {
    close_file(*src);
    return false;
  }
  mode_t mode = default_file_mode();
  struct stat st {};
  if (::stat(host->c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || is_read_only(st)) {
      fail(to, S_ISDIR(st.st_mode) ? "is a directory" : S_ISREG(st.st_mode) ? "file is read-only"
                                                                              : "is not a regular file");
      close_file(*src);
      return false;
    }
    mode = st.st_mode & 07777;
  }
  // A hidden name beside the destination, so the rename stays on one file
  // system and no search meets the half-written copy.
  std::string temp = split_host_path(*host).dir + std::string(copy_temporary_prefix) + "XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    fail_errno(to);
    close_file(*src);
    return false;
  }
  DosFile dst{fd, std::string(to)};
  std::string chunk;
  bool ok = true;
  while ((ok = read_file(*src, copy_chunk_bytes, chunk)) && !chunk.empty()) {
    if (!(ok = write_file(dst, chunk))) break;
  }
  // The copy keeps the source's modification time, as DOS's copy did.
  struct stat from_st {};
  if (ok && ::fstat(fd_of(*src), &from_st) != 0) {
    fail_errno(from);
    ok = false;
  }
  close_file(*src);
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;  // the access time is the copy's own
  times[1] = from_st.st_mtim;
  if (ok && (::fchmod(fd, mode) != 0 || ::futimens(fd, times) != 0 ||
             (flush == CopyFlush::ToDisk && ::fsync(fd) != 0))) {
    fail_errno(to);
    ok = false;
  }
  ok = close_file(dst) && ok;
  if (ok && ::rename(temp.c_str(), host->c_str()) != 0) {
    fail_errno(to);
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  note_file_added(*host, EntryKind::File);
  return true;
}

bool can_create_files_in(std::string_view dir_prefix) {
  std::string shown = dir_prefix.empty() ? std::string(".") : std::string(dir_prefix);
  auto host = dir_prefix.empty() ? std::optional<std::string>("") : resolve(dir_prefix);
  if (!host) return false;
  std::string probe = join_host_path(*host, "");
  probe += copy_temporary_prefix;
  probe += "XXXXXX";
  int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) {
    fail_errno(shown);
    return false;
  }
  ::close(fd);
  if (::unlink(probe.c_str()) != 0) {
    fail_errno(probe);
    return false;
  }
  return true;
}

FileStamp stat_file(std::string_view path) {
  auto host = host_path(path);
  struct stat st {};
  if (!host || ::stat(host->c_str(), &st) != 0) return FileStamp{};
  return stamp_of(st);
}

std::optional<FileStamp> look_at_file(std::string_view path) {
  auto st = stat_of(path);
  if (!st) return std::nullopt;
  return stamp_of(*st);
}

std::optional<FileStamp> look_at_open_file(DosFile& file) {
  struct stat st {};
  if (::fstat(fd_of(file), &st) != 0) {
    fail_errno(file.name);
    return std::nullopt;
  }
  return stamp_of(st);
}

bool set_modification_time(std::string_view path, std::int64_t mtime_ns) {
  auto host = resolve(path);
  if (!host) return false;
  constexpr std::int64_t ns_per_second = 1000000000;
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1].tv_sec = static_cast<time_t>(mtime_ns / ns_per_second);
  times[1].tv_nsec = static_cast<long>(mtime_ns % ns_per_second);
  if (::utimensat(AT_FDCWD, host->c_str(), times, 0) != 0) {
    fail_errno(path);
    return false;
  }
  return true;
}

namespace {

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The part of `path` below `root` ("" for the root itself), or none when
// `root` does not hold it.
std::optional<std::string> below(const std::string& path, const std::string& root) {
  if (root.empty()) return std::nullopt;
  if (root == "/") return path.substr(1);
  if (path == root) return std::string();
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
      path[root.size()] == '/') {
    return path.substr(root.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> mapped_current_directory() {
  char* raw = ::getcwd(nullptr, 0);
  if (raw == nullptr) return std::nullopt;
  std::string cwd(raw);
  std::free(raw);

  // The longest mapped root that holds the directory, as written or with
  // its links resolved (getcwd gives the resolved form).
  std::size_t best_length = 0;
  std::optional<std::string> best;
  for (const auto& mapping : drive_mappings()) {
    std::string roots[2] = {without_trailing_slashes(mapping.root), {}};
    if (char* real = ::realpath(mapping.root.c_str(), nullptr)) {
      roots[1] = real;
      std::free(real);
    }
    for (const auto& root : roots) {
      auto rest = below(cwd, root);
      if (!rest || (best && root.size() <= best_length)) continue;
      std::string dos = std::string(1, mapping.letter) + ":\\";
      for (char c : *rest) dos += c == '/' ? '\\' : c;
      best = dos;
      best_length = root.size();
    }
  }
  return best;
}

std::string current_directory() {
  if (auto dos = mapped_current_directory()) return *dos;
  char* raw = ::getcwd(nullptr, 0);
  if (raw == nullptr) return ".";
  std::string cwd(raw);
  std::free(raw);
  return cwd;
}

std::string current_directory_prefix() {
  struct stat here {};
  char* raw = ::getcwd(nullptr, 0);
  if (raw == nullptr) return "";
  std::string host_form(raw);
  std::free(raw);
  if (::stat(".", &here) != 0) return "";
  host_form = join_host_path(host_form, "");
  std::vector<std::string> candidates;
  std::string dos_form = current_directory();
  if (starts_with_drive(dos_form)) {
    if (dos_form.back() != '\\') dos_form += '\\';
    candidates.push_back(dos_form);
  }
  candidates.push_back(host_form);
  // A candidate counts only when the layer, reading it as any path given to
  // it, arrives at this very directory.
  for (const std::string& candidate : candidates) {
    auto host = host_path(candidate);
    struct stat st {};
    if (host && ::stat(host->c_str(), &st) == 0 && st.st_dev == here.st_dev && st.st_ino == here.st_ino) {
      return candidate;
    }
  }
  return "";
}

}  // namespace veldmor
