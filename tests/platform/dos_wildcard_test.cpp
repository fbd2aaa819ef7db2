#include "platform/dos_wildcard.h"

#include <gtest/gtest.h>

namespace veldmor {
namespace {

TEST(DosWildcard, MatchesNameAndExtensionFieldsByTheDosRules) {
  struct Case { const char* name; const char* pattern; bool match; };
  const Case cases[] = {
      {"FOO.IDX", "*.IDX", true},
      {"foo.idx", "*.IDX", true},
      {"FOO.IDXX", "*.IDX", false},
      {"FOO", "*.IDX", false},
      {"FOO.IDX", "FOO.*", true},
      {"FOO", "FOO.*", true},
      {"FOOD.IDX", "FOO.*", false},
      // Without a '.' the pattern's extension field is empty.
      {"FOO", "*", true},
      {"FOO.IDX", "*", false},
      {"FOO.IDX", "*.*", true},
      // '?' is one character or the end of the field.
      {"FOO.IDX", "F?O.IDX", true},
      {"FO.IDX", "F?O.IDX", false},
      {"FO.IDX", "FO?.IDX", true},
      {"FO.I", "FO??.I??", true},
      {"FO.IDX", "FO?X.IDX", false},
      // '*' takes the rest of its field; what follows it there is ignored.
      {"FAB.IDX", "F*X.IDX", true},
      // Split at the last '.'.
      {"A.B.C", "*.C", true},
      {"A.B.C", "A.*", false},
      {"A.B.C", "A.B.*", true},
      {"FOO.", "FOO", true},
      // Long names are compared whole.
      {"LONGNAME1.IDX", "LONGNAME.IDX", false},
      {"LONGNAME1.IDX", "LONGNAM?.IDX", false},
      {"LONGNAME1.IDX", "LONGNAM*.IDX", true},
      {"ABCD.IDXX", "ABCD.IDX", false},
      // A double-byte character is one character, its bytes compared exactly.
      {"\x83\x41.IDX", "?.IDX", true},
      {"\x83\x41X", "?X", true},
      {"\x83\x61", "\x83\x41", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(match_dos_wildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
  }
}

}  // namespace
}  // namespace veldmor
