/*
 * Stops the process, or makes a file step fail, at a chosen meeting of a named step. The first
 * call of fault_point or fault_refuses parses the environment's text, and the result stays for the
 * run with one counter. Apart from that, note_file_step passes file steps to a watcher while one
 * is set.
 */
#include "platform/fault_hook.h"

#include "platform/environment.h"

namespace veldmor {

namespace {

constexpr long most_count = 1000000;

struct ArmedFault {
  std::optional<Fault> fault;
  long reached = 0;
};

FileStepWatcher watcher = nullptr;

ArmedFault& armed() {
  static ArmedFault a{[] {
    auto text = get_environment("VELDMOR_FAULT");
    return text ? parse_fault(*text) : std::nullopt;
  }()};
  return a;
}

}  // namespace

std::optional<Fault> parse_fault(std::string_view text) {
  std::size_t first = text.find(':');
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  std::size_t second = text.find(':', first + 1);
  std::string_view count = text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                   : second - first - 1);
  Fault fault;
  fault.step = std::string(text.substr(0, first));
  for (char c : count) {
    // The limit is tested before the multiplication, so 1000000 may still take one more digit (at
    // most 10000009, which a 32-bit long holds) and the next digit is refused.
    if (c < '0' || c > '9' || fault.count > most_count) return std::nullopt;
    fault.count = fault.count * 10 + (c - '0');
  }
  // An empty count, as in "edited:", ends here too, since it leaves 0.
  if (fault.count <= 0) return std::nullopt;
  if (second != std::string_view::npos) {
    std::string_view name = text.substr(second + 1);
    if (name == "TERM") fault.stop = FaultStop::Term;
    else if (name == "INT") fault.stop = FaultStop::Int;
    else if (name == "HUP") fault.stop = FaultStop::Hup;
    else if (name == "FAIL") fault.stop = FaultStop::Fail;
    else if (name != "KILL") return std::nullopt;
  }
  return fault;
}

void fault_point(std::string_view step) {
  ArmedFault& a = armed();
  // The increment stands last, so only meetings of the armed step count, and the stop comes at one
  // of them, not at later ones.
  if (!a.fault || a.fault->stop == FaultStop::Fail || a.fault->step != step || ++a.reached != a.fault->count) return;
  stop_for_fault(a.fault->stop);
}

bool fault_refuses(std::string_view step) {
  ArmedFault& a = armed();
  return a.fault && a.fault->stop == FaultStop::Fail && a.fault->step == step && ++a.reached == a.fault->count;
}

void note_file_step(std::string_view step, std::string_view path, std::string_view to) {
  if (watcher != nullptr) watcher(step, path, to);
}

void watch_file_steps(FileStepWatcher w) { watcher = w; }

}  // namespace veldmor
