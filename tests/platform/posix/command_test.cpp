// What running a program means on POSIX alone: the lookup of its name
// along PATH (case, the DOS endings), the execute bit and the signal state
// it starts with. The programs are shell scripts.
#include "platform/command.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "platform/console.h"
#include "platform/host_path.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::file_exists;
using test::read_bytes;
using test::TempDir;

// Files written behind the layer's back: its cached listings are dropped.
const auto write_bytes = test::write_bytes_behind_layer;

// A command line as typed: split at blanks into literal words, then run.
int run_line(const std::string& line) { return run_command(split_command_words(line)); }

void write_script(const std::string& path, const std::string& body) {
  write_bytes(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}


struct PosixCommandRun : ::testing::Test {
  TempDir dir;
  std::string bin = dir / "bin";
  void SetUp() override {
    test::make_dir(bin);
    // Writes each argument on a line of its own into the file named by ARGS_OUT.
    write_script(bin + "/argdump", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ARGS_OUT\"\nexit 3\n");
    ::setenv("ARGS_OUT", (dir / "args.txt").c_str(), 1);
  }
};

TEST_F(PosixCommandRun, ProgramIsFoundByExactThenLowerCaseThenWithoutEnding) {
  test::PathInFront path(bin);
  write_script(bin + "/Mixed", "exit 4\n");
  write_script(bin + "/mixed", "exit 5\n");
  write_script(bin + "/plain.com", "exit 6\n");
  struct Case {
    std::string line;
    int status;
  };
  const Case cases[] = {
      {"Mixed", 4},       {"MIXED", 5},   {"mixed.EXE", 5}, {"ARGDUMP.EXE", 3},
      {"argdump.com", 3}, {"PLAIN.COM", 6}, {"plain", 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_line(c.line), c.status);
    console_flush();
    ::testing::internal::GetCapturedStderr();
  }
}

TEST_F(PosixCommandRun, AFileThatCannotBeExecutedIsNoProgram) {
  test::PathInFront path(bin);
  // Not executable: not a program.
  write_bytes(bin + "/notexec", "#!/bin/sh\nexit 0\n");
  ::testing::internal::CaptureStderr();
  EXPECT_NE(run_line("notexec"), 0);
  console_flush();
  ::testing::internal::GetCapturedStderr();
  // Executable, but the exec refuses it: the child's report reaches the message.
  write_bytes(bin + "/badformat", std::string("\x01\x02 not a program\n"));
  ::chmod((bin + "/badformat").c_str(), 0755);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_line("badformat"), command_not_run_status);
  console_flush();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(bin + "/badformat\": " + std::strerror(ENOEXEC)), std::string::npos) << err;
}

// Whatever this process holds or ignores, the program starts with no signal
// held and the stop signals at their defaults; this process's own mask and
// dispositions are as they were once the program has ended.
TEST_F(PosixCommandRun, ProgramStartsWithCleanSignalsAndThisProcessKeepsItsOwn) {
  write_script(bin + "/sigstate", "exec grep -E '^Sig(Blk|Ign):' /proc/self/status > \"$ARGS_OUT\"\n");
  test::PathInFront path(bin);
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGUSR1}) sigaddset(&held, sig);
  sigset_t before;
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, &held, &before), 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction pipe_before {};
  struct sigaction hup_before {};
  ::sigaction(SIGPIPE, &ignore, &pipe_before);
  ::sigaction(SIGHUP, &ignore, &hup_before);

  int status = run_line("sigstate");

  sigset_t after;
  ::sigprocmask(SIG_SETMASK, &before, &after);
  struct sigaction pipe_after {};
  ::sigaction(SIGPIPE, &pipe_before, &pipe_after);
  ::sigaction(SIGHUP, &hup_before, nullptr);
  EXPECT_EQ(status, 0);
  std::string state = read_bytes(dir / "args.txt");
  EXPECT_NE(state.find("SigBlk:\t0000000000000000\n"), std::string::npos) << state;
  std::size_t ign = state.find("SigIgn:\t");
  ASSERT_NE(ign, std::string::npos) << state;
  unsigned long long ignored = std::stoull(state.substr(ign + 8, 16), nullptr, 16);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    EXPECT_EQ(ignored & (1ULL << (sig - 1)), 0u) << "signal " << sig << " ignored in " << state;
  }
  for (int sig : {SIGINT, SIGTERM, SIGUSR1}) EXPECT_EQ(::sigismember(&after, sig), 1) << sig;
  EXPECT_EQ(::sigismember(&after, SIGUSR2), ::sigismember(&before, SIGUSR2));
  EXPECT_EQ(pipe_after.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace veldmor
