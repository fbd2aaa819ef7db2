/*
 * Keeps a file from being opened or replaced on POSIX. HeldFile first takes all permissions away
 * and tests whether that stops this process; if not, it turns the file into a running copy of
 * sleep, relying on the system to refuse writes to a program in use. ReplaceBarred uses the
 * immutable attribute on Linux. Both destructors undo this, so these objects must go before the
 * directory that holds the file is removed.
 */
#include "support/held_file.h"

#include <fcntl.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/test_support.h"

namespace veldmor::test {

namespace {

// Really opens the file instead of looking at its mode, since root is let in whatever the mode
// says.
bool opens(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

HeldFile::HeldFile(const std::string& file) : path(file) {
  if (::chmod(path.c_str(), 0) != 0) throw std::runtime_error("cannot take permissions from " + path);
  if (!opens(path, O_RDONLY)) {
    bars_reading = true;
    return;
  }
  // Root reads it anyway: run the file as a program, which bars writes.
  std::string program = find_on_path("sleep");
  if (program.empty()) throw std::runtime_error("no sleep program to hold " + path + " with");
  write_bytes(path, read_bytes(program));
  if (::chmod(path.c_str(), 0755) != 0) throw std::runtime_error("cannot make executable: " + path);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  // _exit skips the exit handlers and stream buffers copied from the test process. The program
  // runs for 60 seconds at most, which limits how long the file stays busy.
  if (pid == 0) {
    ::execl(path.c_str(), path.c_str(), "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  holder = pid;
  // The file is busy once the program has started from it.
  for (int wait = 0; wait < 400; ++wait) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ETXTBSY) return;
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  throw std::runtime_error("the program did not start from " + path);
}

HeldFile::~HeldFile() {
  // The guard matters: kill with -1 would signal every process this one may reach. Waiting for the
  // end frees the file before its mode is put back.
  if (holder > 0) {
    ::kill(static_cast<pid_t>(holder), SIGKILL);
    int status = 0;
    ::waitpid(static_cast<pid_t>(holder), &status, 0);
  }
  ::chmod(path.c_str(), 0644);
}

namespace {

// Sets or clears the immutable attribute; false where the system refuses.
bool set_immutable(const std::string& path, bool on) {
#ifdef __linux__
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first, so that only the immutable bit changes.
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
#else
  (void)path;
  (void)on;
  return false;
#endif
}

}  // namespace

ReplaceBarred::ReplaceBarred(const std::string& file) : path(file), barred(set_immutable(file, true)) {}

ReplaceBarred::~ReplaceBarred() {
  // Cleared only if it was set here; an immutable file could not be deleted afterwards.
  if (barred) set_immutable(path, false);
}

}  // namespace veldmor::test
