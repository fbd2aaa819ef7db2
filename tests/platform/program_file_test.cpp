#include "platform/program_file.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace veldmor {
namespace {

// The test program is built beside veldmor and veldmor-lzh, as veldmor is
// installed beside veldmor-lzh.
TEST(ProgramFile, InstalledProgramIsTheOneBesideTheRunningProgram) {
  auto lzh = installed_program("veldmor-lzh");
  ASSERT_TRUE(lzh);
  EXPECT_TRUE(same_file(*lzh, VELDMOR_LZH_BINARY));
  EXPECT_TRUE(same_file(*lzh, *lzh));
  EXPECT_FALSE(same_file(*lzh, test::veldmor_binary()));
  EXPECT_FALSE(same_file(*lzh, *lzh + ".missing"));
  EXPECT_FALSE(installed_program("veldmor-no-such-program"));
}

}  // namespace
}  // namespace veldmor
