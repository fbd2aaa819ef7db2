/*
 * Checks is_dos_device_name against a table of names, with EXPECT so that one wrong row does not
 * hide later ones.
 */
#include "platform/dos_device_name.h"

#include <gtest/gtest.h>

#include <string>

namespace veldmor {
namespace {

TEST(DosDeviceName, DeviceNamesWithAnyExtensionAndCaseButNothingLonger) {
  struct Case { std::string name; bool device; };
  // What precedes the first dot decides, less a trailing space: "CON.A.B" and "NUL .IDX" match,
  // while ".NUL" has nothing there and "COM10" has a digit too many.
  const Case cases[] = {
      {"NUL", true},      {"nul.idx", true}, {"CON", true},     {"Aux.Cfg", true},
      {"PRN.", true},     {"COM1", true},    {"com9.dat", true}, {"LPT3.IDX", true},
      {"NUL .IDX", true}, {"CON.A.B", true},
      {"NULL", false},    {"COM0", false},   {"COM10", false},  {"LPT", false},
      {"CONS.IDX", false}, {"XNUL", false},  {"", false},       {".NUL", false},
      {"FTABI_3.IDX", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_dos_device_name(c.name), c.device) << c.name;
}

}  // namespace
}  // namespace veldmor
