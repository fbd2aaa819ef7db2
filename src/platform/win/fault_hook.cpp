// The fault hook on Windows: every stop ends the program at once, as
// TerminateProcess does (Windows has no signals to hold it with).
#include "platform/fault_hook.h"

#include <windows.h>

namespace veldmor {

namespace {
constexpr UINT stopped_status = 137;
}  // namespace

void stop_for_fault(FaultStop) { ::TerminateProcess(::GetCurrentProcess(), stopped_status); }

}  // namespace veldmor
