/*
 * Starts the test program again to run a registered function in a fresh process. The parent passes
 * a switch, the body's name and hex-coded arguments; in the child, run_child_body looks up the
 * name, decodes the arguments and returns the body's exit code. A body must be registered before
 * that lookup.
 */
#include "support/child_run.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/console.h"
#include "platform/program_file.h"

namespace veldmor::test {

namespace {

const char child_switch[] = "--veldmor-child";

// Built on first use, so registration during static initialisation works whatever order the source
// files are initialised in.
std::map<std::string, ChildBody>& bodies() {
  static std::map<std::string, ChildBody> all;
  return all;
}

// Arguments cross the command line as hex, so that bytes reach the child
// whatever the host's code page makes of them.
std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 0xF];
    hex += ' ';
  }
  // An empty argument becomes "-", which hex digits cannot produce; the bytes 83 5C become "83 5C
  // ".
  return hex.empty() ? "-" : hex;
}

}  // namespace

bool register_child_body(const char* name, ChildBody body) {
  bodies()[name] = body;
  return true;
}

ChildResult run_in_child(const std::string& name, const std::vector<std::string>& args,
                         const RunOptions& options) {
  std::optional<std::string> self = installed_program("veldmor_tests");
  if (!self) return {.exit_code = -1, .out = "", .err = "the test program's own file is not found"};
  std::vector<std::string> command{child_switch, name};
  for (const std::string& arg : args) command.push_back(to_hex(arg));
  return run_program(*self, command, options);
}

std::optional<int> run_child_body(int argc, char** argv) {
  // Without the switch and a name, nullopt leaves the command line to the caller.
  if (argc < 3 || std::strcmp(argv[1], child_switch) != 0) return std::nullopt;
  auto body = bodies().find(argv[2]);
  if (body == bodies().end()) {
    std::fprintf(stderr, "no child body %s\n", argv[2]);
    return 125;
  }
  std::vector<std::string> args;
  for (int i = 3; i < argc; ++i) args.push_back(std::strcmp(argv[i], "-") == 0 ? "" : from_hex(argv[i]));
  int code = body->second(args);
  console_flush();
  std::fflush(nullptr);
  return code;
}

}  // namespace veldmor::test
