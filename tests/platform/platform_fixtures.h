// Scoped changes of the process for the platform tests: an environment
// variable, the current directory, and standard error caught in a pipe.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/host_path.h"
#include "support/test_support.h"

namespace veldmor::test {

struct ScopedEnv {
  ScopedEnv(const char* name, const std::optional<std::string>& value)
      : name(name), saved(get_env(name)) {
    set_env(name, value);
    forget_directory_cache();
  }
  ~ScopedEnv() {
    set_env(name, saved);
    forget_directory_cache();
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  std::string name;
  std::optional<std::string> saved;
};

struct ScopedCwd {
  explicit ScopedCwd(const std::string& dir) : saved(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
    forget_directory_cache();
  }
  ~ScopedCwd() {
    std::error_code ec;
    std::filesystem::current_path(saved, ec);
    forget_directory_cache();
  }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;
  std::filesystem::path saved;
};

// Runs `body` with standard error writing into a pipe; returns what it
// wrote (well below a pipe's capacity in these tests).
std::string capture_stderr_of(const std::function<void()>& body);

template <typename Body>
std::string capture_stderr(Body body) {
  return capture_stderr_of(std::function<void()>(body));
}

}  // namespace veldmor::test
