// The Windows layer gives back every handle it takes: a run works through
// thousands of files, so one handle kept per file, per lock or per started
// program would end the run for lack of handles. Each loop is run once to
// settle what is made once a run (the job of the started programs, the
// console), then many times more with the process's handle count compared.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "config/suite_settings.h"
#include "index/working_copy.h"
#include "platform/command.h"
#include "platform/dir_lock.h"
#include "platform/dos_files.h"
#include "platform/durable_files.h"
#include "platform/host_path.h"
#include "support/file_bytes.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::read_bytes;
using test::write_bytes;

// How many handles the process holds. GetProcessHandleCount gives 0 under
// wine, so the count is read from where a new handle lands as well: the
// system gives the lowest free slot of the handle table, which climbs as
// handles are kept.
DWORD handle_count() {
  DWORD count = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &count);
  HANDLE probe = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_NE(probe, nullptr);
  auto slot = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(probe) / 4);
  ::CloseHandle(probe);
  return std::max(count, slot);
}

// The handles that `rounds` more turns of `step` leave open, after one turn
// to settle.
long handles_kept(int rounds, const std::function<void(int)>& step) {
  step(0);
  DWORD before = handle_count();
  for (int i = 1; i <= rounds; ++i) step(i);
  return static_cast<long>(handle_count()) - static_cast<long>(before);
}

struct HandleCount : ::testing::Test {
  test::TempDir dir;
  std::string file = dir / "FILE.IDX";
  void SetUp() override {
    write_bytes(file, "some bytes of a file");
    forget_directory_cache();
  }
};

TEST_F(HandleCount, FileServicesGiveBackTheirHandles) {
  const std::string other = dir / "OTHER.IDX";
  const std::string copy = dir / "COPY.IDX";
  struct Case {
    const char* name;
    std::function<void(int)> step;
  };
  const Case cases[] = {
      {"open, read, close", [&](int) {
         auto f = open_file(file, OpenMode::Read);
         ASSERT_TRUE(f);
         std::string bytes;
         EXPECT_TRUE(read_file(*f, 100, bytes));
         EXPECT_TRUE(close_file(*f));
       }},
      {"open of a missing file", [&](int) { EXPECT_FALSE(open_file(dir / "NONE.IDX", OpenMode::Read)); }},
      {"open for writing of a read-only file", [&](int) {
         test::make_read_only(copy);
         EXPECT_FALSE(open_file(copy, OpenMode::ReadWrite));
         test::make_writable(copy);
       }},
      {"text file", [&](int) { EXPECT_TRUE(read_text_file(file)); }},
      {"copy, rename, delete", [&](int) {
         ASSERT_TRUE(copy_file(file, other, CopyFlush::ToDisk));
         ASSERT_TRUE(rename_file(other, copy));
         ASSERT_TRUE(delete_file(copy));
         write_bytes(copy, "back for the read-only case");
       }},
      {"names and times", [&](int) {
         EXPECT_EQ(name_count(file), std::optional<std::uint64_t>(1));
         EXPECT_TRUE(is_same_file(file, file));
         EXPECT_TRUE(set_modification_time(file, 1700000000LL * 1000000000LL));
         EXPECT_TRUE(can_create_files_in(dir.path + "/"));
         EXPECT_TRUE(list_host_directory(dir.path));
         (void)stored_name(file);
         (void)current_directory_prefix();
       }},
      {"temporary file", [&](int) {
         std::string error;
         auto temp = create_temp_beside(file, ".veldmor-test-", &error);
         ASSERT_TRUE(temp) << error;
         EXPECT_TRUE(sync_file(temp->file, &error)) << error;
         EXPECT_TRUE(close_file(temp->file));
         EXPECT_TRUE(delete_file(temp->path));
       }},
      {"directory lock", [&](int) {
         std::string lock_dir = dir.path + "/";
         DirLockResult held = lock_directory(lock_dir, 0);
         ASSERT_EQ(held.outcome, DirLockOutcome::Held);
         EXPECT_EQ(lock_directory(lock_dir, 0).outcome, DirLockOutcome::Taken);
         release_directory_lock(lock_dir, held.lock);
         EXPECT_FALSE(directory_identity(lock_dir).empty());
       }},
  };
  write_bytes(copy, "a file to be refused");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LE(handles_kept(25, c.step), 2);
  }
}

// The copies of the standard handles and the redirections' files. (A kept
// process handle does not show under wine: it is left to reading.)
TEST_F(HandleCount, StartedProgramsGiveBackTheirHandles) {
  test::PathInFront path(std::filesystem::path(VELDMOR_PRINT_ARGS).parent_path().string());
  const std::string out = dir / "out.txt";
  struct Case {
    const char* name;
    std::vector<CommandWord> words;
    int status;
  };
  const Case cases[] = {
      {"program with its output redirected", {literal_word("veldmor_print_args"), literal_word("a"),
                                              literal_word(">" + out)}, 1},
      {"program with our standard handles", {literal_word("veldmor_print_args"), literal_word(">NUL")}, 0},
      {"program not found", {literal_word("NOSUCHPROGRAM")}, command_not_run_status},
      {"redirection that cannot be opened", {literal_word("veldmor_print_args"),
                                             literal_word("<" + dir / "none.txt")}, command_not_run_status},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    long kept = 0;
    ::testing::internal::CaptureStderr();
    kept = handles_kept(8, [&](int) { EXPECT_EQ(run_command(c.words), c.status); });
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_LE(kept, 2) << err;
  }
}

// The archived round trip through the in-process archiver: a plain target
// packed, then unpacked and packed again, many times.
TEST_F(HandleCount, RoundTripsGiveBackTheirHandles) {
  std::string log = dir / "log";
  std::string work = dir / "work";
  test::make_dir(log);
  test::make_dir(work);
  std::string target = log + "/ABCD_3.IDX";
  write_bytes(target, test::index_file_bytes({.room_number = 3, .forum_name = "FORUM", .room_title = "T",
                                              .body = "body of the file"}));
  forget_directory_cache();
  SuiteSettings settings;
  settings.index_mode = 2;
  settings.work_dir = work + "/";
  settings.unpack_template = "veldmor-lzh e $z $d";
  settings.pack_template = "veldmor-lzh a $z $f";
  test::PathInFront path(std::filesystem::path(VELDMOR_LZH_BINARY).parent_path().string());
  std::string err;
  ::testing::internal::CaptureStderr();
  long kept = handles_kept(10, [&](int) {
    auto stream = open_index_file(settings, target);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(close_index_file(settings, &*stream, target)) << ::testing::internal::GetCapturedStderr();
  });
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_LE(kept, 2) << err;
  EXPECT_NE(read_bytes(target).substr(0, 10), "qorv index");
}

}  // namespace
}  // namespace veldmor
