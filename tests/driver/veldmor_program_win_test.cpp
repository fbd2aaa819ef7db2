#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace veldmor {
namespace {

// The usage text holds 会議室 (CP932 89 EF 8B 63 8E BA).
const std::string usage_cp932 = "\x89\xEF\x8B\x63\x8E\xBA";
const std::string usage_utf8 = "\xE4\xBC\x9A\xE8\xAD\xB0\xE5\xAE\xA4";

TEST(WindowsProgram, RedirectedOutputIsCp932UnlessVeldmorConsoleNamesACodeset) {
  struct Case { std::optional<std::string> console; std::string expected; };
  const Case cases[] = {
      {std::nullopt, usage_cp932},
      {"sjis", usage_cp932},
      {"utf-8", usage_utf8},
  };
  for (const auto& c : cases) {
    test::RunOptions options;
    options.env["VELDMOR_CONSOLE"] = c.console;
    test::RunResult r = test::run_program(test::veldmor_binary(), {"-?"}, options);
    EXPECT_EQ(r.exit_code, 1) << c.console.value_or("unset");
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.console.value_or("unset") << ": " << r.out;
  }
}

TEST(WindowsProgram, AnUnknownCodesetIsNamedAndBytesPassUnchanged) {
  test::RunOptions options;
  options.env["VELDMOR_CONSOLE"] = "no-such-codeset";
  test::RunResult r = test::run_program(test::veldmor_binary(), {"-?"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find(usage_cp932), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("cannot convert the console to the codeset \"no-such-codeset\""), std::string::npos) << r.err;
}

}  // namespace
}  // namespace veldmor
