// Scratch directories and running programs on POSIX.
#include "support/test_support.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/environment.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace veldmor::test {

const char path_list_separator = ':';

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "veldmor-test-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, so `templ` holds the real name afterwards.
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = templ;
}

// Through the layer, which reads a variable again only after such a change.
void set_env(const std::string& name, const std::optional<std::string>& value) {
  if (!set_environment(name, value)) throw std::runtime_error("cannot set " + name);
}

std::optional<std::string> get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // Unset is told apart from empty, so that restoring a saved value can unset the variable again.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

PathInFront::PathInFront(const std::vector<std::string>& dirs) : saved(get_env("PATH")) {
  std::string path;
  // With dirs {"a", "b"} and PATH "/bin" the result is "a:b:/bin". Nested objects must go in
  // reverse order, as each puts back what it found.
  for (const std::string& dir : dirs) path += dir + ":";
  set_env("PATH", path + saved.value_or("/usr/bin:/bin"));
}

PathInFront::~PathInFront() { set_env("PATH", saved); }

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream entries(path ? path : "");
  std::string dir;
  while (std::getline(entries, dir, ':')) {
    // An empty entry of PATH stands for the current directory.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::filesystem::path fs_path(const std::string& path) { return std::filesystem::path(path); }

std::string path_bytes(const std::filesystem::path& path) { return path.generic_string(); }

std::string host_separators(std::string path) { return path; }

bool make_read_only(const std::string& path) { return ::chmod(path.c_str(), 0444) == 0; }

bool make_writable(const std::string& path) { return ::chmod(path.c_str(), 0644) == 0; }

bool is_read_only(const std::string& path) {
  struct stat st {};
  // 0222 is the write bit of owner, group and others; one of them set is enough for false, as is a
  // missing file.
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

bool set_local_file_time(const std::string& path, int year, int month, int day, int hour, int minute,
                         int second) {
  std::tm local{};
  // struct tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Negative lets mktime find out whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return false;
  // Time of last access and time of last change, both with zero nanoseconds.
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

namespace {

// One read for each call, made after poll has reported the descriptor, so it does not hold up the
// other pipes. End of file or a real error clears `open`; EINTR and EAGAIN leave it set, and the
// caller's loop comes back.
void drain(int fd, std::string& into, bool& open) {
  char buf[65536];
  ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<std::size_t>(n));
  } else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    open = false;
  }
}

}  // namespace

// Starts the program with three pipes and serves them all from one poll loop, so that neither side
// can block the other on a full pipe. `program` is not looked up along PATH, and a relative one is
// resolved after the change to options.cwd. On a timeout the program is killed and the output read
// so far is returned.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  // Close-on-exec, so that a program started meanwhile from another thread
  // (runs at once) does not keep this run's pipes open: its standard input
  // would never end, nor would the outputs read here.
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");

  // A map, so that the settings below replace inherited ones instead of adding a second entry of
  // the same name.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Outputs are compared as Shift-JIS bytes unless a test asks otherwise.
  env["VELDMOR_CONSOLE"] = "sjis";
  for (const auto& [name, value] : options.env) {
    if (value) env[name] = *value; else env.erase(name);
  }
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // The pointers lead into env_strings, which must not grow from here on; the same holds for
  // argv_strings below.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // dup2 gives descriptors without close-on-exec, so 0, 1 and 2 outlive execve while the pipes'
    // own descriptors do not.
    if (options.input) {
      ::dup2(in_pipe[0], 0);
    } else {
      int null_fd = ::open("/dev/null", O_RDONLY);
      ::dup2(null_fd, 0);
    }
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(in_pipe[0]); ::close(in_pipe[1]);
    ::close(out_pipe[0]); ::close(out_pipe[1]);
    ::close(err_pipe[0]); ::close(err_pipe[1]);
    // A failure in the child shows only as its exit code: 126 for the directory, 127 for the
    // program.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) _exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  // Feed standard input from a writer that cannot block the readers.
  std::string input = options.input.value_or("");
  // With SIGPIPE ignored, writing to a program that has closed its input returns an error instead
  // of ending the tests.
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
  ::signal(SIGPIPE, SIG_IGN);
  // Closing the write end is what lets the program see the end of its input.
  if (input.empty()) { ::close(in_fd); in_fd = -1; }

  RunResult result;
  bool out_open = true, err_open = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  // Runs until both outputs have ended, not until the program exits, so that the last bytes are
  // still collected.
  while (out_open || err_open) {
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out_pipe[0], POLLIN, 0});
    if (err_open) fds.push_back({err_pipe[0], POLLIN, 0});
    if (in_fd >= 0) fds.push_back({in_fd, POLLOUT, 0});
    // Wakes at least every 100 ms, so the deadline is checked even when nothing happens on the
    // pipes.
    int ready = ::poll(fds.data(), fds.size(), 100);
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
    if (ready <= 0) continue;
    for (const auto& p : fds) {
      // Events other than POLLIN count too: a closed pipe may report POLLHUP alone, and the read
      // then returns 0 and ends that stream.
      if (p.revents == 0) continue;
      if (p.fd == out_pipe[0]) drain(p.fd, result.out, out_open);
      else if (p.fd == err_pipe[0]) drain(p.fd, result.err, err_open);
      else if (p.fd == in_fd) {
        ssize_t n = ::write(in_fd, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // The reader is gone: the rest counts as written, so that the next line closes the pipe.
        if (n < 0 && errno != EAGAIN) written = input.size();
        if (written >= input.size()) { ::close(in_fd); in_fd = -1; }
      }
    }
  }
  if (in_fd >= 0) ::close(in_fd);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program killed at the deadline gives exit_code -1 and end_signal SIGKILL.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.end_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

}  // namespace veldmor::test
