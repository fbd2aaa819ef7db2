// Scoped changes of the process for the platform tests: an environment
// variable, the current directory, and standard error caught in a pipe.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "platform/host_path.h"

namespace veldmor::test {

struct ScopedEnv {
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name(name) {
    if (const char* old = std::getenv(name)) saved = old;
    if (value) ::setenv(name, value->c_str(), 1); else ::unsetenv(name);
    forget_directory_cache();
  }
  ~ScopedEnv() {
    if (saved) ::setenv(name, saved->c_str(), 1); else ::unsetenv(name);
    forget_directory_cache();
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  const char* name;
  std::optional<std::string> saved;
};

struct ScopedCwd {
  explicit ScopedCwd(const std::string& dir) {
    char* old = ::getcwd(nullptr, 0);
    saved = old;
    std::free(old);
    if (::chdir(dir.c_str()) != 0) throw std::runtime_error("chdir " + dir);
    forget_directory_cache();
  }
  ~ScopedCwd() {
    if (::chdir(saved.c_str()) != 0) std::perror("chdir back");
    forget_directory_cache();
  }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;
  std::string saved;
};

// Runs `body` with file descriptor 2 writing into a pipe; returns what it
// wrote (well below a pipe's capacity in these tests).
template <typename Body>
std::string capture_stderr(Body body) {
  std::fflush(stderr);
  int saved = ::dup(2);
  int fds[2];
  if (saved < 0 || ::pipe(fds) != 0) throw std::runtime_error("pipe");
  ::dup2(fds[1], 2);
  ::close(fds[1]);
  body();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  return out;
}

}  // namespace veldmor::test
