// Runs a command once and prints its wall time, CPU times and peak
// resident set: "wall_ms user_ms sys_ms maxrss_kb exit_code".
// Standard output goes to /dev/null, standard input comes from a file (or
// /dev/null), standard error is kept.
//
//   bench_measure [--stdin FILE] -- program args...
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

namespace {

double ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

}  // namespace

int main(int argc, char** argv) {
  std::string input = "/dev/null";
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "--stdin") == 0) {
    input = argv[i + 1];
    i += 2;
  }
  if (i < argc && std::strcmp(argv[i], "--") == 0) ++i;
  if (i >= argc) {
    std::fprintf(stderr, "usage: bench_measure [--stdin FILE] -- program args...\n");
    return 2;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[i], &actions, nullptr, argv + i, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "bench_measure: cannot run %s: %s\n", argv[i], std::strerror(rc));
    return 2;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("bench_measure: wait4");
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  double wall = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::printf("%.3f %.3f %.3f %ld %d\n", wall, ms(usage.ru_utime), ms(usage.ru_stime), usage.ru_maxrss, code);
  return 0;
}
