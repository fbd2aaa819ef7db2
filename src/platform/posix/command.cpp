// Starting a program on a POSIX host: found on PATH, started with vfork and
// exec (never through a shell).
#include "platform/command.h"
#include "platform/command_program.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/environment.h"
#include "platform/fault_hook.h"
#include "platform/host_path.h"
#include "text/sjis.h"

extern char** environ;

namespace veldmor {

namespace {

constexpr std::string_view null_device = "/dev/null";

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// The names a program is looked for under: as written, in lower case, then
// without a ".EXE" or ".COM" ending (as written and in lower case).
std::vector<std::string> program_names(std::string_view name) {
  std::vector<std::string> names;
  auto add = [&names](std::string n) {
    if (n.empty()) return;
    for (const std::string& have : names) {
      if (have == n) return;
    }
    names.push_back(std::move(n));
  };
  add(std::string(name));
  add(lower_ascii(name));
  constexpr std::size_t ending_size = 4;  // ".EXE", ".COM"
  if (name.size() > ending_size) {
    std::string_view ending = name.substr(name.size() - ending_size);
    if (equals_ascii_nocase(ending, ".EXE") || equals_ascii_nocase(ending, ".COM")) {
      std::string_view stem = name.substr(0, name.size() - ending_size);
      add(std::string(stem));
      add(lower_ascii(stem));
    }
  }
  return names;
}

std::optional<std::string> find_in_dir(const std::string& dir, std::string_view name) {
  for (const std::string& candidate : program_names(name)) {
    std::string full = join_host_path(dir, candidate);
    if (is_executable_file(full)) return full;
  }
  return std::nullopt;
}

std::optional<std::string> redirection_file(const CommandWord& word) {
  std::string text = word_text(word);
  if (is_null_device(text)) return std::string(null_device);
  return host_path(text);
}

// Descriptors opened for the program's redirections, closed when done.
struct RedirectFds {
  std::vector<std::pair<int, int>> dups;  // (opened fd, fd the program gets it as)
  ~RedirectFds() {
    for (const auto& d : dups) ::close(d.first);
  }
};

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return command_not_run_status;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return command_not_run_status;
}

}  // namespace

std::optional<std::string> find_program(std::string_view word) {
  if (word.find('/') != std::string_view::npos || word.find('\\') != std::string_view::npos) {
    auto host = host_path(word);
    if (!host) return std::nullopt;
    if (is_executable_file(*host)) return host;
    HostPathParts parts = split_host_path(*host);
    return find_in_dir(parts.dir.empty() ? "." : parts.dir, parts.name);
  }
  auto path = get_environment("PATH");
  if (!path) return std::nullopt;
  char separator = path_list_separator();
  for (const std::string& name : program_names(word)) {
    std::size_t start = 0;
    while (start <= path->size()) {
      std::size_t end = path->find(separator, start);
      if (end == std::string::npos) end = path->size();
      std::string entry = path->substr(start, end - start);
      start = end + 1;
      if (entry.empty()) continue;
      // The entry names the directory that the installation search finds
      // for it (a '\' separates, names looked up without regard to case).
      auto dir = host_path(entry);
      if (!dir || dir->empty()) continue;
      std::string full = join_host_path(*dir, name);
      if (is_executable_file(full)) return full;
    }
  }
  return std::nullopt;
}

int run_program(const CommandPlan& plan, std::string_view line, const std::string& program) {
  auto arguments = host_arguments(plan, line);
  if (!arguments) return command_not_run_status;
  std::vector<std::string> args{word_text(plan.args.front())};
  for (std::string& a : *arguments) args.push_back(std::move(a));

  RedirectFds redirects;

  struct Redirect {
    const std::optional<CommandWord>& word;
    int target_fd;
    int flags;
  };
  int out_flags = O_WRONLY | O_CREAT | (plan.append ? O_APPEND : O_TRUNC);
  for (const Redirect& r : {Redirect{plan.input, STDIN_FILENO, O_RDONLY},
                            Redirect{plan.output, STDOUT_FILENO, out_flags}}) {
    if (!r.word) continue;
    std::string name = word_text(*r.word);
    auto file = redirection_file(*r.word);
    if (!file) {
      report_command(line, "the redirection \"" + name + "\" names no file on this host");
      return command_not_run_status;
    }
    // A read-only file is never opened for writing, also when running as root.
    struct stat st {};
    if (r.target_fd == STDOUT_FILENO && ::stat(file->c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & S_IWUSR) == 0) {
      report_command(line, "cannot open \"" + name + "\": file is read-only");
      return command_not_run_status;
    }
    int fd = ::open(file->c_str(), r.flags | O_CLOEXEC, 0666);
    if (fd < 0) {
      report_command(line, "cannot open \"" + name + "\": " + std::strerror(errno));
      return command_not_run_status;
    }
    redirects.dups.emplace_back(fd, r.target_fd);
  }

  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  sigset_t none;
  sigemptyset(&none);

  // The child reports a failed exec through this pipe; a successful exec
  // closes it.
  int exec_pipe[2];
  if (::pipe2(exec_pipe, O_CLOEXEC) != 0) {
    report_command(line, std::string("cannot prepare the program's start: ") + std::strerror(errno));
    return command_not_run_status;
  }
  console_flush();
  pid_t parent = ::getpid();
  // The child borrows this process's memory until its exec (vfork: no copy
  // of the address space, which would cost more than the rest of the start),
  // so no signal handler may run in it before then: every signal is held
  // across the vfork, and the child lifts the mask only once each caught
  // signal is back at its default.
  sigset_t all;
  sigset_t held_before;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &held_before);
  pid_t pid = ::vfork();
  if (pid == 0) {
    // Until the exec, only system calls: nothing that writes this process's
    // memory (the child shares it) but the stack below this frame and errno.
    ::close(exec_pipe[0]);
#if defined(__linux__)
    // The program is told to end (SIGTERM, so that it may clean up) when this
    // process dies; one that ends later all the same still holds the work
    // directory's lock, which it inherited.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) _exit(command_not_run_status);
#else
    (void)parent;
#endif
    for (const auto& d : redirects.dups) {
      int ok = d.first == d.second ? ::fcntl(d.first, F_SETFD, 0) : ::dup2(d.first, d.second);
      if (ok < 0) _exit(command_not_run_status);
    }
    // The program starts with no signal held and the stop signals at their
    // defaults, whatever this process holds or ignores at the moment; any
    // other signal this process catches goes back to its default before the
    // mask is lifted (the child has its own copy of the dispositions).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::sigaction(sig, &dfl, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction now {};
      if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN) {
        ::sigaction(sig, &dfl, nullptr);
      }
    }
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program.c_str(), argv.data(), environ);
    int err = errno;
    ssize_t ignored = ::write(exec_pipe[1], &err, sizeof err);
    (void)ignored;
    _exit(command_not_run_status);
  }
  int start_error = errno;
  ::sigprocmask(SIG_SETMASK, &held_before, nullptr);
  if (pid < 0) {
    ::close(exec_pipe[0]);
    ::close(exec_pipe[1]);
    report_command(line, "cannot run \"" + program + "\": " + std::strerror(start_error));
    return command_not_run_status;
  }
  ::close(exec_pipe[1]);
  int exec_error = 0;
  ssize_t got = 0;
  do {
    got = ::read(exec_pipe[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  ::close(exec_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    wait_for(pid);
    report_command(line, "cannot run \"" + program + "\": " + std::strerror(exec_error));
    return command_not_run_status;
  }
  fault_point("running");
  int status = wait_for(pid);
  distrust_directory_cache();
  return status;
}

}  // namespace veldmor
