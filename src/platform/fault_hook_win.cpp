// The fault hook on Windows: the named step ends the program at once, as
// TerminateProcess does (Windows has no signals to hold it with).
#include "platform/fault_hook.h"

#include <optional>
#include <string>
#include <windows.h>

#include "platform/environment.h"

namespace veldmor {

namespace {

constexpr UINT stopped_status = 137;

struct Fault {
  std::string step;
  long count = 0;
  long reached = 0;
};

std::optional<Fault> read_fault() {
  auto text = get_environment("VELDMOR_FAULT");
  if (!text) return std::nullopt;
  std::size_t first = text->find(':');
  if (first == std::string::npos || first == 0) return std::nullopt;
  std::size_t second = text->find(':', first + 1);
  std::string count = text->substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  Fault fault;
  fault.step = text->substr(0, first);
  for (char c : count) {
    if (c < '0' || c > '9' || fault.count > 1000000) return std::nullopt;
    fault.count = fault.count * 10 + (c - '0');
  }
  if (fault.count <= 0) return std::nullopt;
  return fault;
}

std::optional<Fault>& fault() {
  static std::optional<Fault> f = read_fault();
  return f;
}

}  // namespace

void fault_point(std::string_view step) {
  auto& f = fault();
  if (!f || f->step != step || ++f->reached != f->count) return;
  ::TerminateProcess(::GetCurrentProcess(), stopped_status);
}

}  // namespace veldmor
