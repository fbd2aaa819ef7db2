// Durable writes on Windows: the temporary file is hidden by its attribute
// as well as by its dot name; FlushFileBuffers puts it on the disk, and the
// rename (MoveFileExW, write-through) into place needs no directory flush.
// Files have no permission bits: the read-only attribute stands for a clear
// owner-write bit.
#include "platform/durable_files.h"

#include <ctime>
#include <windows.h>

#include "platform/file_failure.h"
#include "platform/fault_hook.h"
#include "platform/host_path.h"
#include "platform/wide_file.h"
#include "platform/wide_text.h"

namespace veldmor {

namespace {

// The octal mode bits of POSIX. Reading gives back 0666 or 0444 and nothing finer; on setting,
// 0200 alone decides.
constexpr std::uint32_t owner_write_bit = 0200;
constexpr std::uint32_t writable_bits = 0666;
constexpr std::uint32_t read_only_bits = 0444;
// 100-nanosecond steps between 1601 and 1970.
constexpr std::int64_t unix_epoch_ticks = 116444736000000000LL;
constexpr std::int64_t ticks_per_second = 10000000LL;

using file_failure::fail;

// The error code is read only here, so call this straight after the failed call, before another
// system call can replace the code.
bool fail_last(std::string* error, std::string_view path) {
  return fail(error, path, "system error " + std::to_string(::GetLastError()));
}

using wide_file::resolve;

// A path with no host form or no wide form gives the same value as a failed lookup, so callers
// have one test to make.
DWORD attributes_of(std::string_view path) {
  auto host = host_path(path);
  auto wide = host ? wide_path(*host) : std::nullopt;
  return wide ? ::GetFileAttributesW(wide->c_str()) : INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// The name is built in the destination's own directory, so that the later rename stays on one
// volume. The file comes back open, its handle inside the DosFile.
std::optional<TempFile> create_temp_beside(std::string_view destination, std::string_view prefix, std::string* error) {
  auto target = resolve(destination, error);
  if (!target) return std::nullopt;
  std::string dir = split_host_path(target->host).dir;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string temp = wide_file::temporary_name(dir, prefix, attempt);
    auto wide = wide_path(temp);
    if (!wide) break;
    // CREATE_NEW makes the existence test and the creation one step, so a file already there is
    // never opened. Sharing reads only keeps the file from being renamed or deleted while this
    // handle is open: close it before the rename into place.
    HANDLE h = ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h != INVALID_HANDLE_VALUE) return TempFile{DosFile{reinterpret_cast<std::intptr_t>(h), temp}, temp};
    // Only a taken name is worth the next attempt number; another error would most likely come
    // back each time.
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  fail_last(error, destination);
  return std::nullopt;
}

// The handle needs write access for the flush. The step is noted only after the flush has
// succeeded.
bool sync_file(DosFile& file, std::string* error) {
  if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(file.handle))) return fail_last(error, file.name);
  note_file_step("sync", file.name);
  return true;
}

std::optional<std::uint32_t> permission_bits(std::string_view path, std::string* error) {
  DWORD attrs = attributes_of(path);
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    fail_last(error, path);
    return std::nullopt;
  }
  return (attrs & FILE_ATTRIBUTE_READONLY) != 0 ? read_only_bits : writable_bits;
}

// Reads the basic information, changes the one attribute and writes the whole record back, so the
// other attributes and the times go back as they were read.
bool set_permission_bits(DosFile& file, std::uint32_t bits, std::string* error) {
  HANDLE h = reinterpret_cast<HANDLE>(file.handle);
  FILE_BASIC_INFO info{};
  if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) return fail_last(error, file.name);
  DWORD attrs = info.FileAttributes;
  // Bits 0644 hold 0200 and clear the attribute; 0444 or 0055 lack it and set the attribute.
  attrs = (bits & owner_write_bit) != 0 ? attrs & ~FILE_ATTRIBUTE_READONLY : attrs | FILE_ATTRIBUTE_READONLY;
  if (attrs == info.FileAttributes) return true;
  // Zero attributes in this call mean "leave them as they are". A file whose sole attribute was
  // read-only would thus stay read-only, so NORMAL is written instead.
  info.FileAttributes = attrs == 0 ? FILE_ATTRIBUTE_NORMAL : attrs;
  if (!::SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info)) return fail_last(error, file.name);
  return true;
}

// A failed lookup gives false too, so false does not prove that the file exists.
bool is_read_only_file(std::string_view path) {
  DWORD attrs = attributes_of(path);
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY) != 0;
}

// Nothing to do: the layer's renames are written through (MOVEFILE_WRITE_THROUGH).
bool sync_directory_of(std::string_view, std::string*) { return true; }

std::optional<std::int64_t> modification_time(std::string_view path, std::string* error) {
  auto target = resolve(path, error);
  if (!target) return std::nullopt;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(target->wide.c_str(), GetFileExInfoStandard, &data)) {
    fail_last(error, path);
    return std::nullopt;
  }
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  std::int64_t ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                                 data.ftLastWriteTime.dwLowDateTime);
  // Whole seconds, the fraction dropped: 116444736015000000 ticks are 15000000 past 1970 and give
  // 1.
  return (ticks - unix_epoch_ticks) / ticks_per_second;
}

// Takes nanoseconds, while modification_time gives seconds. What is below 100 ns is dropped:
// 1500000250 becomes 15000002 steps past 1970. The null arguments leave the creation and access
// times alone.
bool set_modification_time(DosFile& file, std::int64_t mtime_ns, std::string* error) {
  std::uint64_t ticks = static_cast<std::uint64_t>(mtime_ns / 100 + unix_epoch_ticks);
  FILETIME written{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  if (!::SetFileTime(reinterpret_cast<HANDLE>(file.handle), nullptr, nullptr, &written)) {
    return fail_last(error, file.name);
  }
  return true;
}

std::optional<std::tm> local_calendar(std::int64_t unix_seconds) {
  __time64_t t = static_cast<__time64_t>(unix_seconds);
  std::tm tm{};
  // The Microsoft form takes the result first and the time second, and returns nonzero on failure.
  if (::_localtime64_s(&tm, &t) != 0) return std::nullopt;
  return tm;
}

// Taken by value because _mktime64 normalises the fields in place. It reports failure as -1, so
// that value is never returned as a time.
std::optional<std::int64_t> calendar_seconds(std::tm local) {
  __time64_t t = ::_mktime64(&local);
  if (t == -1) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

}  // namespace veldmor
