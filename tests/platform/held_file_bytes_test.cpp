// Bytes of a file held by its stamp: given back while a fresh look shows
// the file they were read from unchanged and no program has run since.
// Where a look tells no identity (Windows), nothing is held.
#include "platform/held_file_bytes.h"

#include <gtest/gtest.h>

#include "platform/command.h"
#include "platform/dos_files.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

TEST(HeldFileBytes, GivenBackOnlyForTheFileAsReadAndUntilAProgramRuns) {
  test::TempDir dir;
  const std::string path = dir / "A.LZH";
  test::write_bytes(path, "first");
  forget_all_held_file_bytes();
  hold_file_bytes(stat_file(path), "first");
  if (stat_file(path).inode == 0 && stat_file(path).device == 0) {
    EXPECT_FALSE(holds_file_bytes());
    return;
  }
  const std::string* held = held_file_bytes(stat_file(path));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(*held, "first");

  // Each of these leaves nothing to give back for the file.
  test::make_dir(dir / "bin");
  test::write_fake_archiver(dir / "bin/nothing", "exit 0\n");
  test::PathInFront in_front(dir / "bin");
  struct Case {
    const char* what;
    void (*act)(const std::string& path);
  };
  const Case cases[] = {
      {"opened for writing", [](const std::string& p) {
         auto file = open_file(p, OpenMode::ReadWrite);
         ASSERT_TRUE(file.has_value());
         close_file(*file);
       }},
      {"a program ran", [](const std::string&) { EXPECT_EQ(run_command({literal_word("nothing")}), 0); }},
      {"another file of the same size and time put in its place", [](const std::string& p) {
         test::write_bytes_behind_layer(p + ".NEW", "other");
         ASSERT_TRUE(set_modification_time(p + ".NEW", stat_file(p).mtime_ns));
         ASSERT_TRUE(rename_file(p + ".NEW", p));
       }},
      {"rewritten behind the layer's back to another size", [](const std::string& p) {
         test::write_bytes(p, "longer");
       }},
  };
  for (const Case& c : cases) {
    hold_file_bytes(stat_file(path), test::read_bytes(path));
    ASSERT_NE(held_file_bytes(stat_file(path)), nullptr) << c.what;
    c.act(path);
    EXPECT_EQ(held_file_bytes(stat_file(path)), nullptr) << c.what;
  }
  // Bytes that are not the whole file as looked at are not held.
  hold_file_bytes(stat_file(path), "short");
  EXPECT_EQ(held_file_bytes(stat_file(path)), nullptr);
  forget_all_held_file_bytes();
}

}  // namespace
}  // namespace veldmor
