#include "platform/durable_files.h"

namespace veldmor {

bool sync_path(std::string_view path, std::string* error) {
  auto file = open_file(path, OpenMode::ReadWrite);
  if (!file) {
    if (error) *error = last_file_error();
    return false;
  }
  bool ok = sync_file(*file, error);
  bool closed = close_file(*file);
  if (ok && !closed && error) *error = last_file_error();
  return ok && closed;
}

LocalTime local_time(std::int64_t unix_seconds) {
  LocalTime out;
  auto tm = local_calendar(unix_seconds);
  if (!tm) return out;
  out.year = tm->tm_year + 1900;
  out.month = tm->tm_mon + 1;
  out.day = tm->tm_mday;
  out.hour = tm->tm_hour;
  out.minute = tm->tm_min;
  out.second = tm->tm_sec;
  return out;
}

}  // namespace veldmor
