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

std::optional<std::int64_t> unix_time_of_local(const LocalTime& local) {
  constexpr int days_in_month[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (local.month < 1 || local.month > 12 || local.day < 1 || local.day > days_in_month[local.month - 1] ||
      local.hour < 0 || local.hour > 23 || local.minute < 0 || local.minute > 59 || local.second < 0 ||
      local.second > 59) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  tm.tm_isdst = -1;  // the host knows whether summer time applied then
  auto seconds = calendar_seconds(tm);
  // A 29th of February in a year without one comes back as a 1st of March.
  if (!seconds || local_time(*seconds).day != local.day) return std::nullopt;
  return seconds;
}

}  // namespace veldmor
