#include "platform/fault_hook.h"

#include <signal.h>

namespace veldmor {

void stop_for_fault(FaultStop stop) {
  switch (stop) {
    case FaultStop::Kill: ::raise(SIGKILL); break;
    case FaultStop::Term: ::raise(SIGTERM); break;
    case FaultStop::Int: ::raise(SIGINT); break;
    case FaultStop::Hup: ::raise(SIGHUP); break;
    case FaultStop::Fail: break;  // a step that fails stops nothing
  }
}

}  // namespace veldmor
