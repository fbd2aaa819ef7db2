#include "support/child_run.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console_encoding.h"
#include "platform/host_path.h"
#include "support/test_support.h"

namespace veldmor::test {

ChildResult run_in_child(const std::string& input, const std::function<int()>& body) {
  TempDir dir;
  std::string in_path = dir / "stdin", out_path = dir / "stdout", err_path = dir / "stderr";
  write_bytes(in_path, input);

  std::fflush(nullptr);  // nothing buffered here may be written twice
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = ::open(in_path.c_str(), O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(125);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::setenv("VELDMOR_CONSOLE", "sjis", 1);
    // The console chose its encoding once for this process; choose again
    // now that VELDMOR_CONSOLE is set.
    choose_console_encoding();
    // What the test process cached may be out of date for the files the
    // test has just made.
    forget_directory_cache();
    int code = body();
    std::fflush(nullptr);
    _exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ChildResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_bytes(out_path);
  result.err = read_bytes(err_path);
  return result;
}

}  // namespace veldmor::test
