#include "platform/dir_lock.h"

#include <chrono>
#include <thread>

namespace veldmor {

namespace {
constexpr std::chrono::milliseconds retry_interval{100};
}  // namespace

DirLockResult dir_lock_failure(const std::string& path, const std::string& why, DirLockOutcome outcome) {
  DirLockResult result;
  result.outcome = outcome;
  result.error = path + ": " + why;
  return result;
}

DirLockResult lock_directory(std::string_view dir, int wait_ms) {
  std::string path = std::string(dir) + std::string(dir_lock_name);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    DirLockResult result = try_directory_lock(path);
    if (result.outcome != DirLockOutcome::Taken || std::chrono::steady_clock::now() >= deadline) return result;
    std::this_thread::sleep_for(retry_interval);
  }
}

}  // namespace veldmor
