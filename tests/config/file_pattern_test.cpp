#include "config/file_pattern.h"

#include <gtest/gtest.h>

namespace veldmor {
namespace {

TEST(FilePattern, MatchesByTheSuiteRules) {
  struct Case { const char* pattern; const char* name; int result; };
  const Case cases[] = {
      {"*.IDX", "F1.IDX", 1},
      {"*.idx", "f1.IDX", 1},       // a-z fold either way
      {"*.IDX", "F1.TXT", 0},
      {"*.IDX", "F1.IDXX", 0},      // the whole name must be used
      {"*X", "ABX", 1},
      {"*X", "AXBX", 0},            // no second try past the first X
      {"*", "", 1},
      {"*", "ANY.TXT", 1},
      {"*.*", "README.", 1},
      {"*.*", "F1.IDX", 1},
      {"*.", "README.", 1},
      {"*.", "F1.IDX", 0},
      {"*Z", "ABC", 0},             // the character after '*' never comes
      {"F?.IDX", "F1.IDX", 1},
      {"F?.IDX", "F.IDX", 0},
      {"?", "", 0},                 // '?' needs a character
      {"*?.IDX", "F?.IDX", 1},      // after '*' a '?' is literal
      {"*?.IDX", "F1.IDX", 0},
      {"**", "A*B", 1},             // the first '*' stops at a literal '*'
      {"**", "AB", 0},
      {"*A*BCDEFGH.IDX", "ABCDEFGH.IDX", 1},  // a '*' may take nothing
      {"ABC", "AB", 0},
      {"", "", 1},
      {"", "A", 0},
      // Only a-z fold: Shift-JIS bytes compare exactly.
      {"\x82\xa0.IDX", "\x82\xa0.idx", 1},
      {"\x82\xc0.IDX", "\x82\xa0.IDX", 0},
  };
  for (const auto& c : cases) {
    PatternMatch match;
    EXPECT_EQ(match_file_pattern(c.name, c.pattern, match), c.result)
        << "pattern '" << c.pattern << "' name '" << c.name << "'";
  }
}

TEST(FilePattern, RecordsWildCardTextUpperCasedAndCountsOnSuccess) {
  PatternMatch match;
  ASSERT_EQ(match_file_pattern("ABC.IDX", "a?c.idx", match), 1);
  EXPECT_EQ(match.any_count, 1);
  EXPECT_EQ(match.any_chars[0], 'B');
  EXPECT_EQ(match.star_count, 0);

  PatternMatch stars;
  ASSERT_EQ(match_file_pattern("ab_c1.idx", "*_?*.*", stars), 1);
  EXPECT_EQ(stars.star_count, 3);
  EXPECT_EQ(stars.star_text[0], "AB");
  EXPECT_EQ(stars.star_text[1], "1");
  EXPECT_EQ(stars.star_text[2], "IDX");
  EXPECT_EQ(stars.any_count, 1);
  EXPECT_EQ(stars.any_chars[0], 'C');
}

TEST(FilePattern, FailedMatchLeavesTheCountsAlone) {
  PatternMatch match;
  match.star_count = 7;
  match.any_count = 9;
  EXPECT_EQ(match_file_pattern("F1.TXT", "?*.IDX", match), 0);
  EXPECT_EQ(match.star_count, 7);
  EXPECT_EQ(match.any_count, 9);
}

TEST(FilePattern, FourthStarMatchesButRecordsNothing) {
  PatternMatch match;
  ASSERT_EQ(match_file_pattern("A.B.C.D", "*.*.*.*", match), 1);
  EXPECT_EQ(match.star_count, 4);
  EXPECT_EQ(match.star_text[2], "C");
  EXPECT_EQ(match_file_pattern("A.B.C.D", "*.*.*.X", match), 0);
}

TEST(FilePattern, TargetNameIsNameAndExtensionWithDotWhenNone) {
  struct Case { const char* path; const char* name; };
  const Case cases[] = {
      {"C:\\LOG\\*.IDX", "*.IDX"},
      {"README", "README."},
      {"A:F1.IDX", "F1.IDX"},
      {"LONGERNAME.IDXX", "LONGERNA.IDX"},
      {"F?.IDX", "F?.IDX"},
      // However long the directory, the name comes from the end of the path.
      {"C:\\LOG\\ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ\\F1.IDX",
       "F1.IDX"},
      {"../../archive/1995/forum-logs/kept-from-the-old-machine/golf-patio/rooms/ABCD_3.IDX",
       "ABCD_3.IDX"},
  };
  for (const auto& c : cases) EXPECT_EQ(build_target_name(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace veldmor
