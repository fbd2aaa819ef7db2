// Writing a file so that no half-written copy can take the place of a good
// one: a new file under a hidden temporary name beside its destination,
// flushed to the disk, given the permission bits it is to have, then renamed
// into place (rename_file). Paths are in the suite's form or host form.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_files.h"

namespace veldmor {

struct TempFile {
  DosFile file;
  std::string path;  // host path of the temporary file
};

// Creates a new file named `prefix` and a unique ending (a prefix that
// begins with '.' hides it) in the directory that holds (or is to hold)
// `destination`, never an existing one; its permission bits are the
// default for new files. `error` names `destination` on failure.
std::optional<TempFile> create_temp_beside(std::string_view destination, std::string_view prefix, std::string* error);

// Flushes the file's data to the disk (fsync).
bool sync_file(DosFile& file, std::string* error);

// Flushes the file at `path` (a file that may be written) to the disk.
bool sync_path(std::string_view path, std::string* error);

// The permission bits (07777) of an existing file; none when it cannot be
// looked at (`error` says why).
std::optional<std::uint32_t> permission_bits(std::string_view path, std::string* error);

bool set_permission_bits(DosFile& file, std::uint32_t bits, std::string* error);

// The owner may not write the file: its owner-write bit is clear.
bool is_read_only_file(std::string_view path);

// Flushes the directory that holds `path`, so that a rename into it is on
// the disk.
bool sync_directory_of(std::string_view path, std::string* error);

// The modification time of a file in seconds since 1970 (UTC).
std::optional<std::int64_t> modification_time(std::string_view path, std::string* error);

// Sets the modification time (nanoseconds since 1970, UTC) of a file open
// for writing, through its handle: for a file written that nothing writes
// after.
bool set_modification_time(DosFile& file, std::int64_t mtime_ns, std::string* error);

// A local date and time; the start of 1970 when the time has no local form.
struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
LocalTime local_time(std::int64_t unix_seconds);

// The host's part of local_time: the system's broken-down local time.
std::optional<std::tm> local_calendar(std::int64_t unix_seconds);

// The time in seconds since 1970 (UTC) that a local date and time stands
// for (the inverse of local_time); none when it is no date (a month 0, a
// 31st of April) or has no such time on this host.
std::optional<std::int64_t> unix_time_of_local(const LocalTime& local);

// The host's part of unix_time_of_local: the system's conversion of a local
// date and time (tm_isdst is not looked at).
std::optional<std::int64_t> calendar_seconds(std::tm local);

}  // namespace veldmor
