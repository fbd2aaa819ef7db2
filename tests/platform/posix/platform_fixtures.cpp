/*
 * Points descriptor 2 at a pipe while a callback runs, then puts it back and returns what arrived,
 * written through stdio or straight to the descriptor.
 */
#include "platform/platform_fixtures.h"

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace veldmor::test {

std::string capture_stderr_of(const std::function<void()>& body) {
  std::fflush(stderr);
  int saved = ::dup(2);
  int fds[2];
  if (saved < 0 || ::pipe(fds) != 0) throw std::runtime_error("pipe");
  ::dup2(fds[1], 2);
  ::close(fds[1]);
  body();
  // Buffered text must go out while descriptor 2 is still the pipe.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  // Putting descriptor 2 back closed our last write end, so the reads below can meet end of file.
  std::string out;
  std::string buf(4096, '\0');
  ssize_t n;
  while ((n = ::read(fds[0], buf.data(), buf.size())) > 0) out.append(buf.data(), static_cast<std::size_t>(n));
  ::close(fds[0]);
  return out;
}

}  // namespace veldmor::test
