#include "platform/durable_files.h"

namespace veldmor {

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
