// Starting a program on a POSIX host: found on PATH, started with
// posix_spawn (never through a shell).
#include "platform/command.h"
#include "platform/command_program.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/environment.h"
#include "platform/host_path.h"
#include "text/sjis.h"

// POSIX leaves this declaration to the program; through it the started program gets this process's
// environment.
extern char** environ;

namespace veldmor {

namespace {

constexpr std::string_view null_device = "/dev/null";

// Directories usually carry the execute bit as well, so the regular-file test is what keeps them
// out. stat follows symbolic links, so a link to a program counts.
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
  // Order matters, as the first name that fits wins: "LHA.EXE" gives LHA.EXE, lha.exe, LHA, lha.
  // Repeats are dropped, so "lha" gives one name and costs one look per directory.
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
  // A name that is nothing but the ending is left whole, since its stem would be empty.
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
    std::string full = dir.empty() || dir.back() == '/' ? dir + candidate : dir + "/" + candidate;
    if (is_executable_file(full)) return full;
  }
  return std::nullopt;
}

// The host path of the program that the command word names.
std::optional<std::string> find_program(std::string_view word) {
  // A word with a separator is a path and PATH is not searched. The exact file is tried first,
  // then the other spellings of its last part in the same directory.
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
  // Names are the outer loop, so a better spelling in a late directory beats a worse one in an
  // early directory: with /a/lha and /b/LHA on PATH "/a:/b", the word "LHA" finds /b/LHA.
  for (const std::string& name : program_names(word)) {
    std::size_t start = 0;
    while (start <= path->size()) {
      std::size_t end = path->find(separator, start);
      if (end == std::string::npos) end = path->size();
      std::string dir = path->substr(start, end - start);
      start = end + 1;
      // Shells read an empty PATH entry as the current directory; here it is skipped, so a program
      // there is found only through a path or an explicit "." entry.
      if (dir.empty()) continue;
      std::string full = dir.back() == '/' ? dir + name : dir + "/" + name;
      if (is_executable_file(full)) return full;
    }
  }
  return std::nullopt;
}

// The null device is tested before the path conversion, so that "NUL" does not become an ordinary
// file of that name.
std::optional<std::string> redirection_file(const CommandWord& word) {
  std::string text = word_text(word);
  if (is_null_device(text)) return std::string(null_device);
  return host_path(text);
}

// Holds what posix_spawn needs until run_program returns, so the descriptors opened for
// redirections are closed on every way out. The ready flags keep the destructor off objects that
// were never initialised.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attr{};
  bool actions_ready = false;
  bool attr_ready = false;
  std::vector<int> fds;
  ~SpawnSetup() {
    if (actions_ready) posix_spawn_file_actions_destroy(&actions);
    if (attr_ready) posix_spawnattr_destroy(&attr);
    for (int fd : fds) ::close(fd);
  }
};

int wait_for(pid_t pid) {
  int status = 0;
  // A signal handled by this process can interrupt the wait; it is taken up again, or the program
  // would run on with its status lost.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return command_not_run_status;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return command_not_run_status;
}

}  // namespace

// The order of the steps matters: the program and its arguments are settled before a redirection
// is opened, so a line that fails there has not yet created or emptied its output file.
int run_program(const CommandPlan& plan, std::string_view line) {
  std::string program_word = word_text(plan.args.front());
  auto program = find_program(program_word);
  if (!program) {
    report_command(line, "cannot run \"" + program_word + "\": no such program on PATH");
    return command_not_run_status;
  }

  // The program sees the command word as written in argv[0], not the path found for it.
  std::vector<std::string> args{program_word};
  for (std::size_t i = 1; i < plan.args.size(); ++i) {
    std::string failed_path;
    auto arg = host_argument(plan.args[i], failed_path);
    if (!arg) {
      report_command(line, "the path \"" + failed_path + "\" names no file on this host");
      return command_not_run_status;
    }
    args.push_back(std::move(*arg));
  }

  SpawnSetup setup;
  if (posix_spawn_file_actions_init(&setup.actions) != 0 || posix_spawnattr_init(&setup.attr) != 0) {
    report_command(line, "cannot prepare the program's start");
    return command_not_run_status;
  }
  setup.actions_ready = true;
  setup.attr_ready = true;

  struct Redirect {
    const std::optional<CommandWord>& word;
    int target_fd;
    int flags;
  };
  int out_flags = O_WRONLY | O_CREAT | (plan.append ? O_APPEND : O_TRUNC);
  // Input comes first: when its file cannot be opened, the output file is still untouched.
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
    // A file that does not exist yet fails stat and goes on to be created; /dev/null is not a
    // regular file and passes too.
    if (r.target_fd == STDOUT_FILENO && ::stat(file->c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & S_IWUSR) == 0) {
      report_command(line, "cannot open \"" + name + "\": file is read-only");
      return command_not_run_status;
    }
    // The close-on-exec flag removes this descriptor from the started program, while the copy that
    // dup2 makes on the target descriptor lacks the flag and stays open.
    int fd = ::open(file->c_str(), r.flags | O_CLOEXEC, 0666);
    if (fd < 0) {
      report_command(line, "cannot open \"" + name + "\": " + std::strerror(errno));
      return command_not_run_status;
    }
    setup.fds.push_back(fd);
    if (posix_spawn_file_actions_adddup2(&setup.actions, fd, r.target_fd) != 0) {
      report_command(line, "cannot prepare the redirection");
      return command_not_run_status;
    }
  }

  // The program starts with no signal held and the stop signals at their
  // defaults, whatever this process holds or ignores at the moment.
  sigset_t none;
  // Starting a program resets caught signals by itself, but ignored signals stay ignored and the
  // blocked set is inherited, so both have to be given.
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  // Without these flags posix_spawn ignores the two sets stored above.
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The pointers lead into the strings of `args`, which must not change or move until posix_spawn
  // has returned.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Output still pending here has to go out first, or it would appear after the program's own.
  console_flush();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program->c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    report_command(line, "cannot run \"" + *program + "\": " + std::strerror(rc));
    return command_not_run_status;
  }
  int status = wait_for(pid);
  // This comes after the wait because the program can change directories until it ends.
  forget_directory_cache();
  return status;
}

}  // namespace veldmor
