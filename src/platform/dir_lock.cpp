/*
 * Waits for exclusive locks by polling: a host function makes one try, and while the outcome is
 * Taken the caller sleeps 100 ms and tries again until a steady-clock deadline. lock_directory and
 * lock_open_file return any other outcome at once. lock_directories needs one whole pass in which
 * no directory is Taken, and begins each pass with no lock held.
 */
#include "platform/dir_lock.h"

#include <algorithm>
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

// Fills the text from its last digit back, four bits at a time: 0x1F with 4 digits gives "001f".
// Bits that do not fit in `digits` are dropped, so the width must suit the largest value or the
// order is lost.
std::string identity_hex(std::uint64_t value, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = hex[value & 0xF];
  return text;
}

DirLockResult lock_directory(std::string_view dir, int wait_ms) {
  std::string path = std::string(dir) + std::string(dir_lock_name);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    DirLockResult result = try_directory_lock(path);
    // The deadline is looked at after the try, so a wait of 0 still makes one attempt.
    if (result.outcome != DirLockOutcome::Taken || std::chrono::steady_clock::now() >= deadline) return result;
    std::this_thread::sleep_for(retry_interval);
  }
}

DirLockOutcome lock_open_file(const DosFile& file, int wait_ms, std::string& error) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    DirLockOutcome outcome = try_open_file_lock(file, error);
    if (outcome != DirLockOutcome::Taken || std::chrono::steady_clock::now() >= deadline) return outcome;
    std::this_thread::sleep_for(retry_interval);
  }
}

DirLocksResult lock_directories(const std::vector<std::string>& dirs, int wait_ms) {
  struct Wanted {
    std::string identity;
    std::size_t at;
  };
  std::vector<Wanted> wanted;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    std::string identity = directory_identity(dirs[i]);
    if (identity.empty()) continue;  // missing or out of reach: no lock file can be made there
    // A directory given by several names keeps only its first, with that name's index for `at`.
    bool known = std::any_of(wanted.begin(), wanted.end(), [&](const Wanted& w) { return w.identity == identity; });
    if (!known) wanted.push_back({identity, i});
  }
  std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.identity < b.identity; });

  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  DirLocksResult result;
  for (;;) {
    bool busy = false;
    for (const Wanted& w : wanted) {
      DirLockResult one = try_directory_lock(dirs[w.at] + std::string(dir_lock_name));
      if (one.outcome == DirLockOutcome::Held) {
        result.held.push_back({dirs[w.at], one.lock, w.identity});
        continue;
      }
      if (one.outcome == DirLockOutcome::NoPlace) continue;
      // Taken and Failed both give back what this pass has locked, so `held` is empty on every
      // return but Held.
      release_directory_locks(result.held);
      result.at = w.at;
      if (one.outcome == DirLockOutcome::Failed) {
        result.outcome = DirLockOutcome::Failed;
        result.error = one.error;
        return result;
      }
      busy = true;
      break;
    }
    // With no directories wanted, or NoPlace for each, this is still Held, with `held` empty.
    if (!busy) {
      result.outcome = DirLockOutcome::Held;
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      result.outcome = DirLockOutcome::Taken;
      return result;
    }
    std::this_thread::sleep_for(retry_interval);
  }
}

void release_directory_locks(std::vector<HeldDirLock>& held) {
  for (auto it = held.rbegin(); it != held.rend(); ++it) release_directory_lock(it->dir, it->lock);
  held.clear();
}

}  // namespace veldmor
