// An archive whose only member has a name of its own (not QORVIND.$$$, and
// no file of the work directory has it) is unpacked; `veldmor-lzh e` writes
// it under that name, so no working copy comes of it. The run reports the
// file, and what the unpack wrote goes again: with td empty it would be left
// in the log directory. Whole runs with our own archiver, on both hosts.
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

Files files_in(const std::string& dir) {
  Files files;
  for (const auto& e : fs::directory_iterator(dir)) {
    files[e.path().filename().string()] = e.is_directory() ? "<dir>" : test::read_bytes(e.path().string());
  }
  return files;
}

TEST(UnpackOtherName, MemberWrittenUnderItsOwnNameIsRemovedAgain) {
  const std::string index = test::index_file_bytes({.forum_name = "FORUM", .room_title = "TITLE", .body = "entries"});
  for (bool work_dir : {true, false}) {
    SCOPED_TRACE(work_dir ? "td set" : "td empty");
    test::TempDir root;
    const std::string qorv = root / "qorv", log = root / "log", work = root / "work", scratch = root / "scratch";
    for (const std::string& d : {qorv, log, work, scratch}) test::make_dir(d);
    test::write_bytes(qorv + "/QORV.EXE", "MZ");
    test::write_bytes(qorv + "/QORV.CFG", "[OPTION]\ntd " + (work_dir ? work : "") +
                                              "\nim 2\nut veldmor-lzh e $z $d\npt veldmor-lzh a $z $f\n");
    test::write_bytes(scratch + "/ROOM.TXT", index);
    test::RunOptions pack;
    pack.cwd = scratch;
    ASSERT_EQ(test::run_program(VELDMOR_LZH_BINARY, {"a", log + "/A.IDX", "ROOM.TXT"}, pack).exit_code, 0);
    const Files log_before = files_in(log);
    const Files work_before = files_in(work);

    test::RunOptions o;
    o.cwd = log;
    o.input = "2\n12\ny\nn\ny\n";
    o.env = {{"PATH", qorv + test::path_list_separator + fs::path(VELDMOR_LZH_BINARY).parent_path().string()},
             {"AIR", std::nullopt},
             {"VELDMOR_DRIVES", std::nullopt},
             {"VELDMOR_FAULT", std::nullopt}};
    test::RunResult r = test::run_program(test::veldmor_binary(), {"A.IDX"}, o);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("left no working copy"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ROOM.TXT"), std::string::npos) << r.err;
    EXPECT_EQ(files_in(log), log_before);
    EXPECT_EQ(files_in(work), work_before);
  }
}

}  // namespace
}  // namespace veldmor
