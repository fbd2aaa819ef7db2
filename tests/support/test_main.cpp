// The test program's main: GoogleTest, or a child body of support/child_run.h
// when the command line names one.
#include <gtest/gtest.h>

#include "support/child_run.h"

int main(int argc, char** argv) {
  if (std::optional<int> code = veldmor::test::run_child_body(argc, argv)) return *code;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
