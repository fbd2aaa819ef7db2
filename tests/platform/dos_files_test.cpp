#include "platform/dos_files.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <type_traits>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/host_path.h"
#include "platform_fixtures.h"
#include "support/test_support.h"
#include "text/text_lines.h"

namespace veldmor {
namespace {

std::vector<std::string> entries_of(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(DosFiles, ReadsWritesSeeksAndTruncatesOnCreate) {
  test::TempDir tmp;
  std::string path = tmp / "A.IDX";
  auto file = open_file(path, OpenMode::Create);
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(write_file(*file, "0123456789"));
  ASSERT_TRUE(close_file(*file));

  file = open_file(path, OpenMode::ReadWrite);
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(seek_file(*file, 2, SeekFrom::Start));
  ASSERT_TRUE(write_file(*file, "ab"));
  ASSERT_TRUE(seek_file(*file, -3, SeekFrom::End));
  std::string got;
  ASSERT_TRUE(read_file(*file, 100, got));
  EXPECT_EQ(got, "789");  // fewer bytes than asked: the end of the file
  ASSERT_TRUE(close_file(*file));
  EXPECT_EQ(test::read_bytes(path), "01ab456789");

  file = open_file(path, OpenMode::Create);
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(close_file(*file));
  EXPECT_EQ(test::read_bytes(path), "");
  FileStamp stamp = stat_file(path);
  EXPECT_TRUE(stamp.exists);
  EXPECT_EQ(stamp.size, 0u);
}

TEST(DosFiles, ReadAtAnOffsetLeavesTheStreamWhereItStands) {
  test::TempDir tmp;
  std::string path = tmp / "A.IDX";
  test::write_bytes(path, "0123456789");
  auto file = open_file(path, OpenMode::Read);
  ASSERT_TRUE(file.has_value());
  std::string got;
  ASSERT_TRUE(read_file_at(*file, 3, 4, got));
  EXPECT_EQ(got, "3456");
  ASSERT_TRUE(read_file_at(*file, 8, 10, got));
  EXPECT_EQ(got, "89");  // fewer bytes than asked: the end of the file
  ASSERT_TRUE(read_file(*file, 3, got));
  EXPECT_EQ(got, "012");
  ASSERT_TRUE(read_file_at(*file, 0, 2, got));
  EXPECT_EQ(got, "01");
  ASSERT_TRUE(read_file(*file, 3, got));
  EXPECT_EQ(got, "345");
  ASSERT_TRUE(close_file(*file));
}

TEST(DosFiles, AnOpenFileMovesButIsNeverCopied) {
  static_assert(!std::is_copy_constructible_v<DosFile> && !std::is_copy_assignable_v<DosFile>);
  test::TempDir tmp;
  test::write_bytes(tmp / "A.IDX", "aaaa");
  test::write_bytes(tmp / "B.IDX", "bbbb");
  auto a = open_file(tmp / "A.IDX", OpenMode::Read);
  ASSERT_TRUE(a.has_value());
  DosFile moved = std::move(*a);
  EXPECT_EQ(a->handle, -1);
  EXPECT_TRUE(close_file(*a));  // holds nothing: moved's handle stays open
  std::string got;
  ASSERT_TRUE(read_file(moved, 2, got));
  EXPECT_EQ(got, "aa");

  // Assigning onto an open file leaves its handle with the source, still to
  // be closed there; neither handle is lost or shared.
  auto b = open_file(tmp / "B.IDX", OpenMode::Read);
  ASSERT_TRUE(b.has_value());
  moved = std::move(*b);
  ASSERT_TRUE(read_file(moved, 2, got));
  EXPECT_EQ(got, "bb");
  ASSERT_TRUE(read_file(*b, 2, got));
  EXPECT_EQ(got, "aa");
  EXPECT_NE(moved.handle, b->handle);
  EXPECT_TRUE(close_file(*b));
  EXPECT_TRUE(close_file(moved));
}

TEST(DosFiles, ErrorsNameThePathAsGiven) {
  test::TempDir tmp;
  test::make_dir(tmp / "DIR");
  test::ScopedCwd cwd(tmp.path);
  // The path, then the host's own reason (on Windows in the system's
  // language, so only its presence is checked there).
  auto names_then_says = [](const std::string& path, const std::string& posix_reason) {
    const std::string error = last_file_error();
#ifdef _WIN32
    (void)posix_reason;
    EXPECT_EQ(error.substr(0, path.size() + 2), path + ": ") << error;
    EXPECT_GT(error.size(), path.size() + 2) << error;
#else
    EXPECT_EQ(error, path + ": " + posix_reason);
#endif
  };
  EXPECT_FALSE(open_file("LOG\\MISSING.IDX", OpenMode::Read).has_value());
  names_then_says("LOG\\MISSING.IDX", "No such file or directory");
  EXPECT_FALSE(open_file("DIR", OpenMode::Read).has_value());
  EXPECT_EQ(last_file_error(), "DIR: is a directory");
  EXPECT_FALSE(delete_file("NONE"));
  names_then_says("NONE", "No such file or directory");
  EXPECT_FALSE(rename_file("NONE", "OTHER"));
  EXPECT_FALSE(copy_file("NONE", "OTHER"));
  EXPECT_FALSE(test::file_exists(tmp / "OTHER"));
}

// CI runs as root, where the system itself would allow every write.
TEST(DosFiles, ReadOnlyFilesAreNeverWritten) {
  test::TempDir tmp;
  std::string ro = tmp / "RO.IDX";
  test::write_bytes(ro, "keep");
  test::write_bytes(tmp / "W.IDX", "w");
  ASSERT_TRUE(test::make_read_only(ro));
  test::ScopedCwd cwd(tmp.path);

  EXPECT_FALSE(open_file("ro.idx", OpenMode::ReadWrite).has_value());
  EXPECT_EQ(last_file_error(), "ro.idx: file is read-only");
  EXPECT_FALSE(open_file("RO.IDX", OpenMode::Create).has_value());
  EXPECT_FALSE(delete_file("RO.IDX"));
  EXPECT_FALSE(rename_file("W.IDX", "RO.IDX"));
  EXPECT_FALSE(copy_file("W.IDX", "RO.IDX"));
  EXPECT_EQ(test::read_bytes(ro), "keep");
  EXPECT_EQ(entries_of(tmp.path), (std::vector<std::string>{"RO.IDX", "W.IDX"}));

  auto file = open_file("RO.IDX", OpenMode::Read);
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(file->read_only);
  close_file(*file);
  file = open_file("W.IDX", OpenMode::Read);
  ASSERT_TRUE(file.has_value());
  EXPECT_FALSE(file->read_only);
  close_file(*file);
  EXPECT_TRUE(normal_file_exists("RO.IDX"));
  // A read-only file may still be renamed, as on DOS.
  EXPECT_TRUE(rename_file("RO.IDX", "RO2.IDX"));
}

TEST(DosFiles, CopyGoesThroughATemporaryFileBesideTheDestination) {
  test::TempDir tmp;
  std::string big(200000, 'x');
  big[123456] = 'y';
  test::write_bytes(tmp / "SRC", big);
  ASSERT_TRUE(test::set_local_file_time(tmp / "SRC", 1995, 3, 12, 10, 20, 30));
  for (CopyFlush flush : {CopyFlush::ToDisk, CopyFlush::NoFlush}) {
    test::write_bytes(tmp / "DST", "old");
#ifndef _WIN32
    ASSERT_EQ(::chmod((tmp / "DST").c_str(), 0640), 0);
#endif
    ASSERT_TRUE(copy_file(tmp / "SRC", tmp / "DST", flush));
    EXPECT_EQ(test::read_bytes(tmp / "DST"), big);
    // The copy keeps the source's time, as DOS's copy did.
    EXPECT_EQ(stat_file(tmp / "DST").mtime_ns, stat_file(tmp / "SRC").mtime_ns);
#ifndef _WIN32
    // The destination's permission bits are kept.
    struct stat st {};
    ASSERT_EQ(::stat((tmp / "DST").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
#endif
    EXPECT_EQ(entries_of(tmp.path), (std::vector<std::string>{"DST", "SRC"}));
  }

  // A destination that cannot be written: no file at all is left behind.
  EXPECT_FALSE(copy_file(tmp / "SRC", tmp / "NODIR/DST"));
  EXPECT_FALSE(copy_file(tmp / "MISSING", tmp / "DST"));
  EXPECT_EQ(test::read_bytes(tmp / "DST"), big);
  EXPECT_EQ(entries_of(tmp.path), (std::vector<std::string>{"DST", "SRC"}));
}

// A rename that may not replace: refused onto a file, a directory and a
// dangling link, with both names as they were; done onto a free name.
TEST(DosFiles, RenameToANewNameNeverReplaces) {
  test::TempDir tmp;
  test::write_bytes(tmp / "FROM", "new");
  test::write_bytes(tmp / "FILE", "old");
  test::make_dir(tmp / "DIR");
  std::vector<std::string> taken_names = {"FILE", "DIR"};
#ifndef _WIN32
  ASSERT_EQ(::symlink("MISSING", (tmp / "DANGLING").c_str()), 0);
  taken_names.push_back("DANGLING");
#endif
  for (const std::string& taken : taken_names) {
    EXPECT_FALSE(rename_file_new(tmp / "FROM", tmp / taken)) << taken;
    EXPECT_NE(last_file_error().find(taken), std::string::npos) << last_file_error();
  }
  EXPECT_EQ(test::read_bytes(tmp / "FILE"), "old");
  EXPECT_TRUE(rename_file_new(tmp / "FROM", tmp / "FREE"));
  EXPECT_EQ(test::read_bytes(tmp / "FREE"), "new");
#ifndef _WIN32
  EXPECT_EQ(name_kind(tmp / "DANGLING"), NameKind::Link);
  EXPECT_EQ(entries_of(tmp.path), (std::vector<std::string>{"DANGLING", "DIR", "FILE", "FREE"}));
#else
  EXPECT_EQ(entries_of(tmp.path), (std::vector<std::string>{"DIR", "FILE", "FREE"}));
#endif
}

#ifndef _WIN32
// What a name is, where its links end, and how many names its file has.
TEST(DosFiles, NamesLinksAndSecondNames) {
  test::TempDir tmp;
  test::make_dir(tmp / "D");
  test::write_bytes(tmp / "D/F", "x");
  ASSERT_EQ(::symlink("D/F", (tmp / "L1").c_str()), 0);
  ASSERT_EQ(::symlink((tmp / "L1").c_str(), (tmp / "L2").c_str()), 0);
  ASSERT_EQ(::symlink("L3", (tmp / "L3").c_str()), 0);
  EXPECT_EQ(name_kind(tmp / "D"), NameKind::Directory);
  EXPECT_EQ(name_kind(tmp / "D/F"), NameKind::File);
  EXPECT_EQ(name_kind(tmp / "L1"), NameKind::Link);
  EXPECT_EQ(name_kind(tmp / "NONE"), NameKind::Missing);
  EXPECT_EQ(link_followed_path(tmp / "D/F"), tmp / "D/F");
  EXPECT_EQ(link_followed_path(tmp / "L1"), tmp / "D/F");
  EXPECT_EQ(link_followed_path(tmp / "L2"), tmp / "D/F");
  EXPECT_FALSE(link_followed_path(tmp / "L3"));
  EXPECT_NE(last_file_error().find("too many levels"), std::string::npos) << last_file_error();

  EXPECT_EQ(name_count(tmp / "D/F"), 1u);
  ASSERT_EQ(::link((tmp / "D/F").c_str(), (tmp / "G").c_str()), 0);
  EXPECT_EQ(name_count(tmp / "D/F"), 2u);
  EXPECT_TRUE(is_same_file(tmp / "G", tmp / "L2"));
  test::write_bytes(tmp / "H", "x");
  EXPECT_FALSE(is_same_file(tmp / "G", tmp / "H"));
  EXPECT_FALSE(is_same_file(tmp / "NONE", tmp / "NONE"));
}
#endif

TEST(DosFiles, NormalFilesAreRegularAndNotHidden) {
  test::TempDir tmp;
  test::write_bytes(tmp / "QORV.EXE", "");
  test::write_bytes(tmp / ".QORV.CFG", "");
  test::make_dir(tmp / "DIR.EXE");
  EXPECT_TRUE(normal_file_exists(tmp / "qorv.exe"));
#ifndef _WIN32
  ASSERT_EQ(::symlink((tmp / "QORV.EXE").c_str(), (tmp / "LINK.EXE").c_str()), 0);
  EXPECT_TRUE(normal_file_exists(tmp / "LINK.EXE"));
#endif
  EXPECT_FALSE(normal_file_exists(tmp / ".QORV.CFG"));
  EXPECT_FALSE(normal_file_exists(tmp / "DIR.EXE"));
  EXPECT_FALSE(normal_file_exists(tmp / "NONE.EXE"));
}

TEST(DosFiles, TextReadsDropCarriageReturnsAndEndAtCtrlZ) {
  test::TempDir tmp;
  test::write_bytes(tmp / "T.CFG", "AB\r\nC\rD\r\n0123456789\nxy\x1a" "after\n");
  auto text = read_text_file(tmp / "T.CFG");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "AB\nCD\n0123456789\nxy");

  // A line longer than the limit comes back in pieces.
  TextReader reader{*text};
  std::vector<std::string> pieces;
  std::string line;
  while (read_text_line(reader, 4, line)) pieces.push_back(line);
  EXPECT_EQ(pieces, (std::vector<std::string>{"AB\n", "CD\n", "0123", "4567", "89\n", "xy"}));
  EXPECT_FALSE(read_text_file(tmp / "NONE").has_value());
}

TEST(DosFiles, TextReadsDropEveryCarriageReturnWhereverItStands) {
  test::TempDir tmp;
  struct Case { std::string bytes, text; };
  const Case cases[] = {
      {"", ""},
      {"\r", ""},
      {"\r\r\nA\r", "\nA"},
      {"A\r\r", "A"},
      {"\rA\rB", "AB"},
      {"no return", "no return"},
      {"\x1a\r\n", ""},
  };
  for (const auto& c : cases) {
    test::write_bytes(tmp / "T.TXT", c.bytes);
    EXPECT_EQ(read_text_file(tmp / "T.TXT").value_or("?"), c.text) << c.bytes.size() << " bytes";
  }

  // A file of many lines, larger than any one read of the layer.
  std::string bytes, text;
  for (int i = 0; i < 20000; ++i) {
    std::string line = "line " + std::to_string(i);
    bytes += line + "\r\n";
    text += line + "\n";
  }
  test::write_bytes(tmp / "BIG.TXT", bytes);
  EXPECT_EQ(read_text_file(tmp / "BIG.TXT").value_or("?"), text);
}

// Whole and first-bytes reads take a regular file's bytes, in a buffer used
// again for files of other sizes, and refuse anything else as the open does.
TEST(DosFiles, WholeAndStartReadsTakeRegularFilesOnly) {
  test::TempDir tmp;
  test::make_dir(tmp / "DIR");
  std::string big(10000, 'b');
  big[9999] = 'e';
  test::write_bytes(tmp / "BIG", big);
  test::write_bytes(tmp / "SMALL", "small");
  test::write_bytes(tmp / "EMPTY", "");
  std::string buffer;
  struct Case { std::string name, whole; };
  for (const Case& c : {Case{"SMALL", "small"}, Case{"BIG", big}, Case{"SMALL", "small"}, Case{"EMPTY", ""},
                        Case{"BIG", big}}) {
    EXPECT_TRUE(read_whole_file(tmp / c.name, buffer)) << c.name;
    EXPECT_EQ(buffer, c.whole) << c.name;
  }
  struct Start { std::string name; std::size_t count; std::string bytes; };
  for (const Start& c : {Start{"BIG", 3, "bbb"}, Start{"SMALL", 100, "small"}, Start{"EMPTY", 4, ""},
                         Start{"BIG", 10000, big}}) {
    EXPECT_TRUE(read_file_start(tmp / c.name, c.count, buffer)) << c.name;
    EXPECT_EQ(buffer, c.bytes) << c.name;
  }
  std::vector<std::pair<std::string, std::string>> refused = {{"DIR", "is a directory"}};
#ifndef _WIN32
  // A FIFO that nobody writes: neither waited for nor taken as an empty file.
  ASSERT_EQ(::mkfifo((tmp / "FIFO").c_str(), 0644), 0);
  refused.push_back({"FIFO", "is not a regular file"});
#endif
  for (const auto& [name, why] : refused) {
    EXPECT_FALSE(read_whole_file(tmp / name, buffer)) << name;
    EXPECT_EQ(last_file_error(), tmp / name + ": " + why);
    EXPECT_FALSE(read_file_start(tmp / name, 8, buffer)) << name;
    EXPECT_EQ(last_file_error(), tmp / name + ": " + why);
  }
}

TEST(DosFiles, CurrentDirectoryInItsDosFormWhenADriveHoldsIt) {
  test::TempDir tmp;
  test::make_dir(tmp / "c/WORK/SUB");
  struct Case { std::string drives, cwd, dos; };
  std::vector<Case> cases = {
      {"C=" + tmp / "c", tmp / "c/WORK", "C:\\WORK"},
      {"C=" + tmp / "c/", tmp / "c", "C:\\"},
      {"C=" + tmp / "c" + ";d=" + tmp / "c/WORK", tmp / "c/WORK/SUB", "D:\\SUB"},  // the longest root
      {"C=" + tmp / "c/WORK", tmp / "c", test::host_separators(tmp / "c")},  // no drive holds it: the host path
      {"C=" + tmp / "c/WO", tmp / "c/WORK", test::host_separators(tmp / "c/WORK")},
  };
#ifndef _WIN32
  std::string link = tmp / "c-link";
  ASSERT_EQ(::symlink((tmp / "c").c_str(), link.c_str()), 0);
  cases.push_back({"C=" + link, tmp / "c/WORK", "C:\\WORK"});  // a root reached through a link
#endif
  for (const auto& c : cases) {
    test::ScopedEnv drives("VELDMOR_DRIVES", c.drives);
    test::ScopedCwd cwd(c.cwd);
    EXPECT_EQ(current_directory(), c.dos) << c.drives << " in " << c.cwd;
  }
}

TEST(DosFiles, CurrentDirectoryPrefixIsAPathTheLayerReadsBackToIt) {
  test::TempDir tmp;
  // "ab\x82": a host name that ends in a Shift-JIS lead byte, which would take
  // a '\' after it as its second byte.
  // A Windows name can hold neither (a lone lead byte has no UTF-16 form).
  struct Case { std::string drives, cwd, prefix; };
  test::make_dir(tmp / "c/WORK");
#ifdef _WIN32
  // The current directory is a host path, which on Windows is a path the
  // layer takes as it is; its drive form through VELDMOR_DRIVES is a suite
  // path that may not lead back.
  std::vector<Case> cases = {
      {"C=" + tmp / "c", tmp / "c/WORK", test::host_separators(tmp / "c/WORK/")},
      {"C=" + tmp / "c", tmp / "c", test::host_separators(tmp / "c/")},
      {"", tmp / "c/WORK", test::host_separators(tmp / "c/WORK/")},
  };
#else
  std::vector<Case> cases = {
      {"C=" + tmp / "c", tmp / "c/WORK", "C:\\WORK\\"},
      {"C=" + tmp / "c", tmp / "c", "C:\\"},
      {"", tmp / "c/WORK", tmp / "c/WORK/"},
  };
#endif
#ifndef _WIN32
  for (const char* dir : {"c/we\\ird", "c/we/ird", "c/ab\x82"}) test::make_dir(tmp / dir);
  cases.push_back({"C=" + tmp / "c", tmp / "c/ab\x82", tmp / "c/ab\x82/"});
  cases.push_back({"C=" + tmp / "c", tmp / "c/we\\ird", ""});
  cases.push_back({"", tmp / "c/we\\ird", ""});
#endif
  for (const auto& c : cases) {
    test::ScopedEnv drives("VELDMOR_DRIVES", c.drives);
    test::ScopedCwd cwd(c.cwd);
    forget_directory_cache();
    EXPECT_EQ(current_directory_prefix(), c.prefix) << c.drives << " in " << c.cwd;
  }
  forget_directory_cache();
}

}  // namespace
}  // namespace veldmor
