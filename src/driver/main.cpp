#include "platform/console.h"

int main() {
  veldmor::console_out("QORV index mentenance tool\n");
  return 0;
}
