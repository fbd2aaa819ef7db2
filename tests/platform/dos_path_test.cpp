#include "platform/dos_path.h"

#include <gtest/gtest.h>

namespace veldmor {
namespace {

TEST(DosPath, SplitsDriveDirectoryNameAndExtension) {
  struct Case { std::string path, drive, dir, name, ext; };
  const Case cases[] = {
      {"C:\\LOG\\ABCD_3.IDX", "C:", "\\LOG\\", "ABCD_3", ".IDX"},
      {"ABC", "", "", "ABC", ""},
      {"ABC.", "", "", "ABC", "."},
      {"LOG/A.B.C", "", "LOG/", "A.B", ".C"},
      {"/srv/log/FOO.IDX", "", "/srv/log/", "FOO", ".IDX"},
      {"LONGNAMEXYZ.IDXX", "", "", "LONGNAME", ".IDX"},
      {"..", "", "..", "", ""},
      {"C:LOG\\.", "C:", "LOG\\.", "", ""},
      // 0x95 0x5C is one double-byte character, not a separator.
      {"\x95\\X.IDX", "", "", "\x95\\X", ".IDX"},
      {"D\\\x95\\X", "", "D\\", "\x95\\X", ""},
  };
  for (const auto& c : cases) {
    PathParts p = split_dos_path(c.path);
    EXPECT_EQ(p.drive, c.drive) << c.path;
    EXPECT_EQ(p.dir, c.dir) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.ext, c.ext) << c.path;
    EXPECT_EQ(dos_file_name(c.path), p.name) << c.path;
    PathParts whole = split_path_whole(c.path);
    EXPECT_EQ(directory_prefix(c.path), whole.drive + whole.dir) << c.path;
  }
}

TEST(DosPath, DosLimitsCutLongPartsWhileTheWholeSplitKeepsThem) {
  std::string long_dir_path(70, 'D');
  long_dir_path += "\\VERYLONGNAME.EXTENSION";
  PathParts limited = split_dos_path(long_dir_path);
  EXPECT_EQ(limited.dir.size(), 65u);
  PathParts whole = split_path_whole("/srv/VERYLONGNAME.EXTENSION");
  EXPECT_EQ(whole.name, "VERYLONGNAME");
  EXPECT_EQ(whole.ext, ".EXTENSION");
  EXPECT_EQ(split_dos_path("VERYLONGNAME.EXTENSION").name, "VERYLONG");
  EXPECT_EQ(split_dos_path("VERYLONGNAME.EXTENSION").ext, ".EXT");
  EXPECT_EQ(split_dos_path(std::string(85, 'A')).name, "AAAAAAAA");
  // The file name comes from the whole path, however long its directory.
  PathParts deep = split_dos_path("C:\\LOG\\" + std::string(70, 'D') + "\\F1.IDX");
  EXPECT_EQ(deep.dir.size(), 65u);
  EXPECT_EQ(deep.name, "F1");
  EXPECT_EQ(deep.ext, ".IDX");
  // A cut never splits a double-byte character.
  EXPECT_EQ(split_dos_path("ABCDEFG\x82\xA0.\x82\xA0\x82\xA0").name, "ABCDEFG");
  EXPECT_EQ(split_dos_path("ABCDEFG\x82\xA0.\x82\xA0\x82\xA0").ext, ".\x82\xA0");
  std::string cut_before_character(70, 'D');
  cut_before_character += "\x82\xA0\\A";
  EXPECT_EQ(split_dos_path(cut_before_character).dir, std::string(65, 'D'));
}

TEST(DosPath, LimitsNeverCutADoubleByteCharacterInHalf) {
  // 64 bytes, then the double-byte 0x91 0x91 across the 65-byte limit.
  std::string path(64, 'D');
  path += "\x91\x91\\A.IDX";
  PathParts p = split_dos_path(path);
  EXPECT_EQ(p.dir, std::string(64, 'D'));
  // Merged again, the added '\' stays a separator.
  EXPECT_EQ(split_dos_path(merge_dos_path(p)).name, "A");
  EXPECT_EQ(split_dos_path("ABCDEFG\x95\x5C.IDX").name, "ABCDEFG");
  EXPECT_EQ(split_dos_path("A.IX\x95\x5C").ext, ".IX");
  // The 8-byte limit falls between 0x95 and 0x5C at offsets 7 and 8.
  std::string name_across_limit(72, 'D');
  name_across_limit += "\\ABCDEFG\x95\x5C";
  EXPECT_EQ(split_dos_path(name_across_limit).name, "ABCDEFG");
}

TEST(DosPath, MergeAddsSeparatorAndDotWhereMissing) {
  EXPECT_EQ(merge_dos_path({"C:", "\\LOG", "A", "IDX"}), "C:\\LOG\\A.IDX");
  EXPECT_EQ(merge_dos_path({"", "LOG/", "A", ".IDX"}), "LOG/A.IDX");
  EXPECT_EQ(merge_dos_path({"", "", "ABC", "."}), "ABC.");
  EXPECT_EQ(merge_dos_path({"", "", "ABC", ""}), "ABC");
  // A directory ending in the double-byte character 0x95 0x5C gets its '\'.
  EXPECT_EQ(merge_dos_path({"", "\x95\\", "A", ""}), "\x95\\\\A");
}

}  // namespace
}  // namespace veldmor
