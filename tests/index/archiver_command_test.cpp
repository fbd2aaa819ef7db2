#include "index/archiver_command.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/console.h"
#include "platform/host_path.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::read_bytes;
using test::TempDir;
using test::write_bytes;

const std::string veldmor_lzh = VELDMOR_LZH_BINARY;
const std::string build_dir = std::filesystem::path(veldmor_lzh).parent_path().string();


struct Outcome {
  ArchiverRun run;
  std::string err;
};

Outcome run_line(const std::string& line) {
  Outcome o;
  ::testing::internal::CaptureStderr();
  o.run = run_archiver_command(archiver_command(split_command_words(line)));
  console_flush();
  o.err = ::testing::internal::GetCapturedStderr();
  forget_directory_cache();
  return o;
}

struct ArchiverCommand : ::testing::Test {
  TempDir dir;
  std::string archive = dir / "A.IDX";
  std::string out = dir / "out";
  std::string member = "qorv index file: the member's bytes\n";

  void SetUp() override {
    test::make_dir(out);
    test::make_dir(dir / "src");
    write_bytes(dir / "src/QORVIND.$$$", member);
    test::RunOptions options;
    options.cwd = dir / "src";
    auto made = test::run_program(veldmor_lzh, {"a", archive, "QORVIND.$$$"}, options);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    write_bytes(dir / "DAMAGED.IDX", read_bytes(archive).substr(0, 30));
  }
};

// Inside this process the archiver gives what it gives as a program of its
// own: the same exit status and the same messages. A redirection makes the
// line run as a program, so the same line with ">NUL" is the comparison.
TEST_F(ArchiverCommand, OwnArchiverRunsInsideWithTheProgramsStatusAndMessages) {
  test::PathInFront path(build_dir);
  const std::string lines[] = {
      "veldmor-lzh t " + archive,
      "veldmor-lzh t " + (dir / "MISSING.IDX"),
      "veldmor-lzh e " + (dir / "DAMAGED.IDX") + " " + out + "/",
      "veldmor-lzh q " + archive,
      "veldmor-lzh a " + (dir / "NEW.IDX") + " " + (dir / "nofile"),
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    Outcome inside = run_line(line);
    Outcome apart = run_line(line + " >NUL");
    EXPECT_TRUE(inside.run.own_archiver);
    EXPECT_FALSE(apart.run.own_archiver);
    EXPECT_EQ(inside.run.status, apart.run.status);
    EXPECT_EQ(inside.err, apart.err);
  }
  EXPECT_TRUE(std::filesystem::is_empty(out));  // the damaged archive gave nothing
  EXPECT_FALSE(test::file_exists(dir / "NEW.IDX"));

  Outcome extracted = run_line("veldmor-lzh e " + archive + " " + out + "/");
  EXPECT_TRUE(extracted.run.own_archiver);
  EXPECT_EQ(extracted.run.status, 0) << extracted.err;
  EXPECT_EQ(read_bytes(out + "/QORVIND.$$$"), member);
}

// Only the veldmor-lzh installed beside the program runs inside: found
// through a link it is the same file (POSIX); another program of that name
// earlier on PATH runs as itself.
TEST_F(ArchiverCommand, OtherProgramOfTheSameNameRunsOnItsOwn) {
  std::string other = dir / "other";
  test::make_dir(other);
  test::write_fake_archiver(other + "/veldmor-lzh", "record " + (dir / "ran") + "\nexit 7\n");
#ifndef _WIN32
  std::string linked = dir / "linked";
  test::make_dir(linked);
  ASSERT_EQ(::symlink(veldmor_lzh.c_str(), (linked + "/veldmor-lzh").c_str()), 0);
  {
    test::PathInFront path({linked, build_dir});
    Outcome o = run_line("veldmor-lzh t " + archive);
    EXPECT_TRUE(o.run.own_archiver);
    EXPECT_EQ(o.run.status, 0) << o.err;
  }
#endif
  {
    test::PathInFront path({other, build_dir});
    Outcome o = run_line("veldmor-lzh t " + archive);
    EXPECT_FALSE(o.run.own_archiver);
    EXPECT_EQ(o.run.status, 7);
    EXPECT_EQ(read_bytes(dir / "ran"), "t\n" + archive + "\n");
  }
}

}  // namespace
}  // namespace veldmor
