// File services on Windows through the wide (W) functions. The layer checks
// the read-only attribute itself before any open for writing, delete or
// rename onto a file, and opens nothing but files on disk (no devices).
#include "platform/dos_files.h"

#include <windows.h>

#include "platform/dos_device_name.h"
#include "platform/drive_map.h"
#include "platform/file_failure.h"
#include "platform/fault_hook.h"
#include "platform/host_path.h"
#include "platform/wide_file.h"
#include "platform/wide_text.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

constexpr std::size_t copy_chunk_bytes = 65536;
constexpr DWORD io_chunk_bytes = 1u << 20;  // one ReadFile or WriteFile at most
constexpr DWORD no_attributes = INVALID_FILE_ATTRIBUTES;

using file_failure::fail;

// The system's text for the error, in CP932.
std::string system_error_text(DWORD error) {
  wchar_t* buffer = nullptr;
  DWORD size = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::optional<std::string> text;
  if (size != 0 && buffer != nullptr) {
    std::wstring wide(buffer, size);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.' ||
                             wide.back() == L' ')) {
      wide.pop_back();
    }
    text = wide_to_cp932(wide);
  }
  if (buffer != nullptr) ::LocalFree(buffer);
  return text.value_or("system error " + std::to_string(error));
}

void fail_system(std::string_view path, DWORD error) { fail(path, system_error_text(error)); }

void fail_last(std::string_view path) { fail_system(path, ::GetLastError()); }

HANDLE handle_of(const DosFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

std::intptr_t handle_value(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

using wide_file::Target;
using wide_file::resolve;

DWORD attributes_of(const std::wstring& wide) { return ::GetFileAttributesW(wide.c_str()); }

bool is_read_only(DWORD attrs) { return (attrs & FILE_ATTRIBUTE_READONLY) != 0; }
bool is_directory(DWORD attrs) { return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0; }

bool has_dot_name(std::string_view host) {
  std::string name = split_host_path(host).name;
  return !name.empty() && name[0] == '.';
}

// Why an existing file is refused, or none.
const char* refusal(DWORD attrs, bool writing) {
  if (is_directory(attrs)) return "is a directory";
  if ((attrs & FILE_ATTRIBUTE_DEVICE) != 0) return "is not a regular file";
  if (writing && is_read_only(attrs)) return "file is read-only";
  return nullptr;
}

// A device name is refused before the system opens the device.
bool names_device(const Target& target) {
  return is_dos_device_name(split_host_path(target.host).name);
}

// Looks at what was opened: a file on disk, and not read-only when written.
// `read_only` learns whether the file has the read-only attribute, `size`
// its size.
const char* refusal_of_open(HANDLE h, bool writing, bool& read_only, std::uint64_t& size) {
  if (::GetFileType(h) != FILE_TYPE_DISK) return "is not a regular file";
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return "cannot be looked at";
  read_only = is_read_only(info.dwFileAttributes);
  size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return refusal(info.dwFileAttributes, writing);
}

std::optional<DosFile> open_target(std::string_view path, const Target& target, OpenMode mode) {
  const bool writing = mode != OpenMode::Read;
  if (names_device(target)) {
    fail(path, "is a device, not a file");
    return std::nullopt;
  }
  DWORD attrs = attributes_of(target.wide);
  bool existed = attrs != no_attributes;
  if (existed) {
    if (const char* why = refusal(attrs, writing)) {
      fail(path, why);
      return std::nullopt;
    }
  }
  DWORD access = mode == OpenMode::Read ? GENERIC_READ
                 : mode == OpenMode::ReadWrite ? GENERIC_READ | GENERIC_WRITE
                                               : GENERIC_WRITE;
  // Readers share with readers and writers; a writer lets readers in.
  DWORD share = writing ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD disposition = mode == OpenMode::Create ? OPEN_ALWAYS : OPEN_EXISTING;
  HANDLE h = ::CreateFileW(target.wide.c_str(), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    fail_last(path);
    return std::nullopt;
  }
  // The name may have changed hands between the look and the open.
  bool read_only = false;
  std::uint64_t size = 0;
  if (const char* why = refusal_of_open(h, writing && existed, read_only, size)) {
    fail(path, why);
    ::CloseHandle(h);
    return std::nullopt;
  }
  if (mode == OpenMode::Create) {
    // Cut only now that the file is known to be writable.
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)) {
      fail_last(path);
      ::CloseHandle(h);
      return std::nullopt;
    }
  }
  DosFile file{handle_value(h), std::string(path)};
  file.read_only = read_only;
  if (mode != OpenMode::Create) file.size = size;
  return file;
}

bool write_all(HANDLE h, std::string_view bytes, std::string_view name) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, io_chunk_bytes));
    DWORD wrote = 0;
    if (!::WriteFile(h, bytes.data() + done, ask, &wrote, nullptr)) {
      fail_last(name);
      return false;
    }
    if (wrote == 0) {
      fail(name, "nothing could be written");
      return false;
    }
    done += wrote;
  }
  return true;
}

bool seek_handle(HANDLE h, std::int64_t offset, DWORD method, std::int64_t* now = nullptr) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  LARGE_INTEGER at{};
  if (!::SetFilePointerEx(h, to, &at, method)) return false;
  if (now != nullptr) *now = at.QuadPart;
  return true;
}

// Sets or clears the hidden attribute to follow the name: the program's own
// backups are dot names and hidden; a file put back under its own name is
// not.
bool follow_hidden_name(const Target& target, bool was_dot_name) {
  bool dot = has_dot_name(target.host);
  if (!dot && !was_dot_name) return true;
  DWORD attrs = attributes_of(target.wide);
  if (attrs == no_attributes) return false;
  DWORD wanted = dot ? attrs | FILE_ATTRIBUTE_HIDDEN : attrs & ~FILE_ATTRIBUTE_HIDDEN;
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  return wanted == attrs || ::SetFileAttributesW(target.wide.c_str(), wanted) != 0;
}

// Both names lead to one file (a rename that only changes the case).
bool same_file(const std::wstring& a, const std::wstring& b) {
  auto identity = [](const std::wstring& name, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  return identity(a, ia) && identity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool move_replacing(const std::wstring& from, const std::wstring& to) {
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

std::optional<DosFile> open_file(std::string_view path, OpenMode mode) {
  auto target = resolve(path);
  if (!target) return std::nullopt;
  return open_target(path, *target, mode);
}

bool read_file(DosFile& file, std::size_t count, std::string& out) {
  // Sized, not cleared: the read overwrites what it keeps, and a buffer
  // used again for reads of one size is not filled for each.
  out.resize(count);
  std::size_t got = 0;
  while (got < count) {
    DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - got, io_chunk_bytes));
    DWORD n = 0;
    if (!::ReadFile(handle_of(file), out.data() + got, ask, &n, nullptr)) {
      fail_last(file.name);
      out.resize(got);
      return false;
    }
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  return true;
}

bool write_file(DosFile& file, std::string_view bytes) {
  return write_all(handle_of(file), bytes, file.name);
}

bool read_file_at(DosFile& file, std::uint64_t offset, std::size_t count, std::string& out) {
  // The read moves the file pointer: it is put back afterwards.
  HANDLE h = handle_of(file);
  std::int64_t was = 0;
  if (!seek_handle(h, 0, FILE_CURRENT, &was) ||
      !seek_handle(h, static_cast<std::int64_t>(offset), FILE_BEGIN)) {
    fail_last(file.name);
    out.clear();
    return false;
  }
  bool ok = read_file(file, count, out);
  if (!seek_handle(h, was, FILE_BEGIN)) {
    if (ok) fail_last(file.name);
    return false;
  }
  return ok;
}

bool write_file_at(DosFile& file, std::uint64_t offset, std::string_view bytes) {
  // The write moves the file pointer: it is put back afterwards.
  HANDLE h = handle_of(file);
  std::int64_t was = 0;
  if (!seek_handle(h, 0, FILE_CURRENT, &was) ||
      !seek_handle(h, static_cast<std::int64_t>(offset), FILE_BEGIN)) {
    fail_last(file.name);
    return false;
  }
  bool ok = write_all(h, bytes, file.name);
  if (!seek_handle(h, was, FILE_BEGIN)) {
    if (ok) fail_last(file.name);
    return false;
  }
  return ok;
}

bool seek_file(DosFile& file, std::int64_t offset, SeekFrom from) {
  DWORD method = from == SeekFrom::Start ? FILE_BEGIN : from == SeekFrom::Current ? FILE_CURRENT : FILE_END;
  if (!seek_handle(handle_of(file), offset, method)) {
    fail_last(file.name);
    return false;
  }
  return true;
}

bool close_file(DosFile& file) {
  if (file.handle == -1) return true;
  BOOL ok = ::CloseHandle(handle_of(file));
  file.handle = -1;
  if (!ok) {
    fail_last(file.name);
    return false;
  }
  return true;
}

bool read_whole_file(std::string_view path, std::string& raw) {
  auto file = open_file(path, OpenMode::Read);
  if (!file) return false;
  raw.clear();
  std::string chunk;
  bool ok = true;
  while ((ok = read_file(*file, copy_chunk_bytes, chunk)) && !chunk.empty()) raw += chunk;
  close_file(*file);
  return ok;
}

bool read_file_start(std::string_view path, std::size_t count, std::string& bytes) {
  auto file = open_file(path, OpenMode::Read);
  if (!file) return false;
  bool ok = read_file(*file, count, bytes);
  close_file(*file);
  return ok;
}

bool normal_file_exists(std::string_view path) {
  auto host = host_path(path);
  if (!host) return false;
  HostPathParts parts = split_host_path(*host);
  if (parts.name.empty() || parts.name[0] == '.' || is_dos_device_name(parts.name)) return false;
  auto wide = wide_path(*host);
  if (!wide) return false;
  DWORD attrs = attributes_of(*wide);
  if (attrs == no_attributes) return false;
  return (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_HIDDEN |
                   FILE_ATTRIBUTE_SYSTEM)) == 0;
}

bool delete_file(std::string_view path) {
  auto target = resolve(path);
  if (!target) return false;
  DWORD attrs = attributes_of(target->wide);
  if (attrs == no_attributes) {
    fail_last(path);
    return false;
  }
  if (const char* why = refusal(attrs, true)) {
    fail(path, why);
    return false;
  }
  if (!::DeleteFileW(target->wide.c_str())) {
    fail_last(path);
    return false;
  }
  note_file_step("remove", target->host);
  return true;
}

// The attributes are looked at all the same: the look costs no more than
// the removal, which needs the path resolved anyway.
bool delete_writable_file(std::string_view path) { return delete_file(path); }

bool rename_file(std::string_view from, std::string_view to, bool of_a_file) {
  (void)of_a_file;  // Windows keeps no listings to tell
  auto a = resolve(from);
  if (!a) return false;
  auto b = resolve(to);
  if (!b) return false;
  DWORD src = attributes_of(a->wide);
  if (src == no_attributes) {
    fail_last(from);
    return false;
  }
  DWORD dst = attributes_of(b->wide);
  if (dst != no_attributes && !same_file(a->wide, b->wide)) {
    if (const char* why = refusal(dst, true)) {
      fail(to, why);
      return false;
    }
  }
  if (!move_replacing(a->wide, b->wide)) {
    fail_last(from);
    return false;
  }
  note_file_step("rename", a->host, b->host);
  if (!follow_hidden_name(*b, has_dot_name(a->host))) {
    fail_last(to);
    return false;
  }
  return true;
}

bool rename_file_new(std::string_view from, std::string_view to, bool of_a_file) {
  (void)of_a_file;
  auto a = resolve(from);
  if (!a) return false;
  auto b = resolve(to);
  if (!b) return false;
  if (names_device(*b)) {
    fail(to, "is a device, not a file");
    return false;
  }
  if (::MoveFileExW(a->wide.c_str(), b->wide.c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
    DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      fail(to, "a file of that name exists");
    } else {
      fail_system(from, error);
    }
    return false;
  }
  note_file_step("rename", a->host, b->host);
  if (!follow_hidden_name(*b, has_dot_name(a->host))) {
    fail_last(to);
    return false;
  }
  return true;
}

NameKind name_kind(std::string_view path) {
  auto host = host_path(path);
  if (!host) return NameKind::Missing;
  auto wide = wide_path(*host);
  if (!wide) return NameKind::Missing;
  DWORD attrs = attributes_of(*wide);
  if (attrs == no_attributes) return NameKind::Missing;
  if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return NameKind::Link;
  if (is_directory(attrs)) return NameKind::Directory;
  return names_device(Target{*host, *wide}) ? NameKind::Other : NameKind::File;
}

// A link on Windows is a reparse point, whose final name comes back in a
// form this layer does not take (a drive of VELDMOR_DRIVES would be mapped
// again): it is refused rather than replaced.
std::optional<std::string> link_followed_path(std::string_view path) {
  if (name_kind(path) != NameKind::Link) return std::string(path);
  fail(path, "is a symbolic link or junction, which is not followed on Windows");
  return std::nullopt;
}

namespace {

// What the file system records of the file at `path` (a directory too),
// through a handle that asks for no access; none (the failure recorded)
// when it cannot be looked at.
std::optional<BY_HANDLE_FILE_INFORMATION> file_information(std::string_view path) {
  auto target = resolve(path);
  if (!target) return std::nullopt;
  HANDLE h = ::CreateFileW(target->wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    fail_last(path);
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  if (!ok) fail_last(path);
  ::CloseHandle(h);
  if (!ok) return std::nullopt;
  return info;
}

}  // namespace

std::optional<std::uint64_t> name_count(std::string_view path) {
  auto found = file_information(path);
  if (!found) return std::nullopt;
  const BY_HANDLE_FILE_INFORMATION& info = *found;
  return static_cast<std::uint64_t>(info.nNumberOfLinks);
}

bool is_same_file(std::string_view a, std::string_view b) {
  auto x = resolve(a);
  auto y = resolve(b);
  return x && y && same_file(x->wide, y->wide);
}

// A second name would share the file's attributes: a hidden backup name
// would hide the file under its own name too. The caller moves and copies
// instead.
bool link_file(std::string_view from, std::string_view to, bool of_a_file) {
  (void)from;
  (void)of_a_file;
  fail(to, "no second name is given to a file on Windows");
  return false;
}

bool copy_file(std::string_view from, std::string_view to, CopyFlush flush) {
  auto src = open_file(from, OpenMode::Read);
  if (!src) return false;
  auto target = resolve(to);
  if (!target) {
    close_file(*src);
    return false;
  }
  DWORD attrs = attributes_of(target->wide);
  if (names_device(*target)) {
    fail(to, "is a device, not a file");
    close_file(*src);
    return false;
  }
  if (attrs != no_attributes) {
    if (const char* why = refusal(attrs, true)) {
      fail(to, why);
      close_file(*src);
      return false;
    }
  }
  // A hidden name beside the destination, so the rename stays on one
  // volume and no search meets the half-written copy.
  std::string dir = split_host_path(target->host).dir;
  std::wstring temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    auto name = wide_path(wide_file::temporary_name(dir, copy_temporary_prefix, attempt));
    if (!name) break;
    temp = *name;
    h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                      nullptr);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    fail_last(to);
    close_file(*src);
    return false;
  }
  DosFile dst{handle_value(h), std::string(to)};
  std::string chunk;
  bool ok = true;
  while ((ok = read_file(*src, copy_chunk_bytes, chunk)) && !chunk.empty()) {
    if (!(ok = write_file(dst, chunk))) break;
  }
  // The copy keeps the source's modification time, as DOS's copy did.
  FILETIME written{};
  if (ok && !::GetFileTime(handle_of(*src), nullptr, nullptr, &written)) {
    fail_last(from);
    ok = false;
  }
  close_file(*src);
  if (ok && !::SetFileTime(h, nullptr, nullptr, &written)) {
    fail_last(to);
    ok = false;
  }
  if (ok && flush == CopyFlush::ToDisk && !::FlushFileBuffers(h)) {
    fail_last(to);
    ok = false;
  }
  ok = close_file(dst) && ok;
  // The copy takes the attributes the destination had (a new one: none),
  // hidden only under a dot name.
  DWORD wanted = attrs != no_attributes ? attrs : FILE_ATTRIBUTE_ARCHIVE;
  wanted = has_dot_name(target->host) ? wanted | FILE_ATTRIBUTE_HIDDEN : wanted & ~FILE_ATTRIBUTE_HIDDEN;
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  if (ok && !::SetFileAttributesW(temp.c_str(), wanted)) {
    fail_last(to);
    ok = false;
  }
  if (ok && !move_replacing(temp, target->wide)) {
    fail_last(to);
    ok = false;
  }
  if (!ok) {
    ::DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

bool can_create_files_in(std::string_view dir_prefix) {
  std::string shown = dir_prefix.empty() ? std::string(".") : std::string(dir_prefix);
  std::string dir;
  if (!dir_prefix.empty()) {
    auto target = resolve(dir_prefix);
    if (!target) return false;
    dir = join_host_path(target->host, "");
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    auto probe = wide_path(wide_file::temporary_name(dir, copy_temporary_prefix, attempt));
    if (!probe) break;
    HANDLE h = ::CreateFileW(probe->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      ::CloseHandle(h);
      return true;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  fail_last(shown);
  return false;
}

// A file time counts 100-nanosecond steps since 1601; FileStamp counts
// nanoseconds since 1970.
constexpr std::int64_t ticks_1601_to_1970 = 116444736000000000;

namespace {

// A stamp of an existing file from what the file system records of it.
void stamp_from(FileStamp& stamp, DWORD size_high, DWORD size_low, const FILETIME& written, DWORD attributes) {
  stamp.exists = true;
  stamp.size = (static_cast<std::uint64_t>(size_high) << 32) | size_low;
  std::uint64_t ticks = (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  stamp.mtime_ns = (static_cast<std::int64_t>(ticks) - ticks_1601_to_1970) * 100;
  stamp.regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  stamp.bits = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
}

}  // namespace

FileStamp stat_file(std::string_view path) {
  FileStamp stamp;
  auto host = host_path(path);
  if (!host) return stamp;
  auto wide = wide_path(*host);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!wide || !::GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data)) return stamp;
  stamp_from(stamp, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime, data.dwFileAttributes);
  return stamp;
}

namespace {

FileStamp stamp_of(const BY_HANDLE_FILE_INFORMATION& info) {
  FileStamp stamp;
  stamp_from(stamp, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime, info.dwFileAttributes);
  stamp.names = static_cast<std::uint64_t>(info.nNumberOfLinks);
  return stamp;
}

}  // namespace

std::optional<FileStamp> look_at_file(std::string_view path) {
  auto found = file_information(path);
  if (!found) return std::nullopt;
  return stamp_of(*found);
}

std::optional<FileStamp> look_at_open_file(DosFile& file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle_of(file), &info)) {
    fail_last(file.name);
    return std::nullopt;
  }
  return stamp_of(info);
}

std::optional<DosFile> open_file(std::string_view path, OpenMode mode, FileStamp& look) {
  auto file = open_file(path, mode);
  if (!file) return file;
  auto looked = look_at_open_file(*file);
  if (!looked) {
    close_file(*file);  // only opened
    return std::nullopt;
  }
  look = *looked;
  return file;
}

bool set_modification_time(std::string_view path, std::int64_t mtime_ns) {
  auto target = resolve(path);
  if (!target) return false;
  HANDLE h = ::CreateFileW(target->wide.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    fail_last(path);
    return false;
  }
  std::uint64_t ticks = static_cast<std::uint64_t>(mtime_ns / 100 + ticks_1601_to_1970);
  FILETIME written{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  bool ok = ::SetFileTime(h, nullptr, nullptr, &written) != 0;
  if (!ok) fail_last(path);
  ::CloseHandle(h);
  return ok;
}

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The full form of a folder: absolute, '\' separators, no '\' at the end
// (but "D:\").
std::optional<std::string> full_folder(std::string_view folder) {
  auto wide = wide_path(folder);
  if (!wide) return std::nullopt;
  DWORD size = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring full(size, L'\0');
  DWORD got = ::GetFullPathNameW(wide->c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return std::nullopt;
  full.resize(got);
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return wide_to_cp932(full);
}

// The part of `path` below `root` without regard to ASCII case ("" for the
// root itself), or none when `root` does not hold it.
std::optional<std::string> below(const std::string& path, const std::string& root) {
  if (root.empty() || path.size() < root.size()) return std::nullopt;
  if (!equals_ascii_nocase(std::string_view(path).substr(0, root.size()), root)) return std::nullopt;
  if (path.size() == root.size()) return std::string();
  bool root_ends_in_separator = is_separator(root.back()) && !is_sjis_trail_at(root, root.size() - 1);
  if (root_ends_in_separator) return path.substr(root.size());
  if (!is_separator(path[root.size()])) return std::nullopt;
  return path.substr(root.size() + 1);
}

}  // namespace

namespace {

// The current directory as this PC names it.
std::optional<std::string> host_current_directory() {
  DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring wide(size, L'\0');
  DWORD got = size == 0 ? 0 : ::GetCurrentDirectoryW(size, wide.data());
  if (got == 0 || got >= size) return std::nullopt;
  wide.resize(got);
  return wide_to_cp932(wide);
}

}  // namespace

std::optional<std::string> mapped_current_directory() {
  auto cwd = host_current_directory();
  if (!cwd) return std::nullopt;

  // The longest mapped folder that holds the directory names it by its drive.
  std::size_t best_length = 0;
  std::optional<std::string> best;
  for (const auto& mapping : drive_mappings()) {
    auto root = full_folder(mapping.root);
    if (!root) continue;
    auto rest = below(*cwd, *root);
    if (!rest || (best && root->size() <= best_length)) continue;
    best = std::string(1, mapping.letter) + ":\\" + *rest;
    best_length = root->size();
  }
  return best;
}

std::string current_directory() {
  if (auto dos = mapped_current_directory()) return *dos;
  return host_current_directory().value_or(".");
}

std::string current_directory_prefix() {
  std::string dos_form = current_directory();
  if (dos_form == ".") return "";
  dos_form = join_host_path(dos_form, "");
  std::vector<std::string> candidates = {dos_form};
  if (auto host_form = full_folder(".")) {
    *host_form = join_host_path(*host_form, "");
    candidates.push_back(*host_form);
  }
  // A form counts only when the layer, reading it as any path given to it,
  // arrives at this very directory: the current directory is a host path,
  // so its drive form through VELDMOR_DRIVES does not.
  for (const std::string& candidate : candidates) {
    auto host = host_path(candidate);
    auto wide = host ? wide_path(*host) : std::nullopt;
    if (wide && same_file(*wide, L".")) return candidate;
  }
  return "";
}

}  // namespace veldmor
