#include "index/archiver_command.h"

#include <optional>
#include <string>

#include "lzh/lzh_tool.h"
#include "platform/command.h"
#include "platform/fault_hook.h"
#include "platform/host_path.h"
#include "platform/program_file.h"

namespace veldmor {

namespace {

constexpr std::string_view own_archiver = "veldmor-lzh";

// Looked up once a run: the installation does not move while it runs.
const std::optional<std::string>& installed_archiver() {
  static const std::optional<std::string> path = installed_program(own_archiver);
  return path;
}

// The arguments for veldmor-lzh when the line names this installation's.
std::optional<std::vector<std::string>> own_archiver_arguments(const std::vector<CommandWord>& words) {
  const auto& own = installed_archiver();
  if (!own) return std::nullopt;
  auto call = program_call(words);
  if (!call || !same_file(call->program, *own)) return std::nullopt;
  return std::move(call->args);
}

}  // namespace

ArchiverRun run_archiver_command(const std::vector<CommandWord>& words) {
  if (auto args = own_archiver_arguments(words)) {
    // Counted as a program start, as when it runs on its own.
    fault_point("running");
    int status = run_lzh_tool(*args);
    distrust_directory_cache();
    return {status, true};
  }
  return {run_command(words), false};
}

bool archiver_runs_inside(const std::vector<CommandWord>& words) {
  return own_archiver_arguments(words).has_value();
}

}  // namespace veldmor
