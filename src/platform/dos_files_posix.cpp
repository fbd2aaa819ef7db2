#include "platform/dos_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_path.h"

namespace veldmor {

namespace {
std::string last_error_text;

void remember_errno(std::string_view what) {
  last_error_text = std::string(what) + ": " + std::strerror(errno);
}
}  // namespace

std::optional<DosFile> open_file(std::string_view path, OpenMode mode) {
  auto host = host_path(path);
  if (!host) {
    last_error_text = std::string(path) + ": drive not mapped";
    return std::nullopt;
  }
  int flags = O_RDONLY;
  if (mode == OpenMode::ReadWrite) flags = O_RDWR;
  if (mode == OpenMode::Create) flags = O_WRONLY | O_CREAT | O_TRUNC;
  int fd = ::open(host->c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    remember_errno(path);
    return std::nullopt;
  }
  return DosFile{fd};
}

bool read_file(DosFile& file, std::size_t count, std::string& out) {
  out.assign(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = ::read(file.handle, out.data() + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      remember_errno("read");
      out.resize(got);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

bool write_file(DosFile& file, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(file.handle, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      remember_errno("write");
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool seek_file(DosFile& file, std::int64_t offset, SeekFrom from) {
  int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  if (::lseek(file.handle, offset, whence) < 0) {
    remember_errno("seek");
    return false;
  }
  return true;
}

bool close_file(DosFile& file) {
  if (file.handle < 0) return true;
  int rc = ::close(file.handle);
  file.handle = -1;
  if (rc != 0) {
    remember_errno("close");
    return false;
  }
  return true;
}

std::optional<std::string> read_text_file(std::string_view path) {
  auto file = open_file(path, OpenMode::Read);
  if (!file) return std::nullopt;
  std::string raw, chunk;
  bool ok = true;
  while ((ok = read_file(*file, 65536, chunk)) && !chunk.empty()) raw += chunk;
  close_file(*file);
  if (!ok) return std::nullopt;
  std::string text;
  text.reserve(raw.size());
  for (char c : raw) {
    if (c == '\x1a') break;
    if (c != '\r') text.push_back(c);
  }
  return text;
}

bool normal_file_exists(std::string_view path) {
  auto host = host_path(path);
  if (!host) return false;
  struct stat st {};
  return ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool delete_file(std::string_view path) {
  auto host = host_path(path);
  if (!host || ::unlink(host->c_str()) != 0) {
    remember_errno(path);
    return false;
  }
  return true;
}

bool rename_file(std::string_view from, std::string_view to) {
  auto a = host_path(from);
  auto b = host_path(to);
  if (!a || !b || ::rename(a->c_str(), b->c_str()) != 0) {
    remember_errno(from);
    return false;
  }
  return true;
}

bool copy_file(std::string_view from, std::string_view to) {
  auto src = open_file(from, OpenMode::Read);
  if (!src) return false;
  std::string temp = std::string(to) + ".tmp";
  auto dst = open_file(temp, OpenMode::Create);
  if (!dst) {
    close_file(*src);
    return false;
  }
  std::string chunk;
  bool ok = true;
  while ((ok = read_file(*src, 65536, chunk)) && !chunk.empty()) {
    if (!(ok = write_file(*dst, chunk))) break;
  }
  close_file(*src);
  ok = close_file(*dst) && ok;
  if (!ok || !rename_file(temp, to)) {
    delete_file(temp);
    return false;
  }
  return true;
}

FileStamp stat_file(std::string_view path) {
  FileStamp stamp;
  auto host = host_path(path);
  struct stat st {};
  if (!host || ::stat(host->c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

std::string current_directory() {
  std::string buf(4096, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return ".";
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

std::string last_file_error() { return last_error_text; }

}  // namespace veldmor
