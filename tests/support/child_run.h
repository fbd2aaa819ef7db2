// Runs a piece of the program in a forked child with the given bytes on
// standard input, capturing what it writes, for dialogue tests without the
// driver.
#pragma once

#include <functional>
#include <string>

namespace veldmor::test {

struct ChildResult {
  int exit_code = -1;  // -1 when the child did not end normally
  std::string out;
  std::string err;
};

// The child sets VELDMOR_CONSOLE=sjis, runs `body` and exits with its
// result. `body` must not use test assertions; it reports through its result
// and through files.
ChildResult run_in_child(const std::string& input, const std::function<int()>& body);

}  // namespace veldmor::test
