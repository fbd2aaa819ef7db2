// Running a command line on both hosts: a started program's arguments, its
// current directory, its exit status and its redirected input and output,
// and the built-in copy. The programs are copies of the tests' fake
// archiver. How a program is looked up and the signals it starts with are
// in posix/command_test.cpp and win/command_test.cpp.
#include "platform/command.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/host_path.h"
#include "platform_fixtures.h"
#include "support/test_support.h"
#include "text/sjis.h"

namespace veldmor {
namespace {

using test::file_exists;
using test::read_bytes;
using test::TempDir;

const bool windows = host_backslash_separates();

// Files written behind the layer's back: its cached listings are dropped.
const auto write_bytes = test::write_bytes_behind_layer;

// A command line as typed: split at blanks into literal words, then run.
int run_line(const std::string& line) { return run_command(split_command_words(line)); }

CommandWord text_word(const std::string& text) { return CommandWord{{text, false}}; }

struct CommandRun : ::testing::Test {
  TempDir dir;
  std::string bin = dir / "bin";
  std::string args_out = dir / "args.txt";
  void SetUp() override {
    test::make_dir(bin);
    // Writes each argument on a line of its own, and a file into its
    // current directory.
    test::write_fake_archiver(bin + "/argdump", "record " + args_out + "\nwrite cwd.txt ran\nexit 3\n");
    // Writes a line, then copies its input.
    test::write_fake_archiver(bin + "/echoer", "print out-line\ncat\n");
  }
};

TEST_F(CommandRun, AProgramGetsEachArgumentWholeRunsInTheCurrentDirectoryAndGivesItsStatus) {
  test::PathInFront path(bin);
  test::make_dir(dir / "work");
  test::ScopedCwd cwd(dir / "work");
  std::string hostile = "a b'; touch PWNED1 $(touch PWNED2) `touch PWNED3` & x";
  test::make_dir(dir / "sub");
  write_bytes(dir / "sub" + "/" + hostile, "data");
  // The path piece is written with DOS separators, which POSIX turns into
  // its own; the text piece keeps its '\'.
  std::string dos_path = dir.path + "\\sub\\" + hostile;
  std::string host = windows ? dos_path : dir.path + "/sub/" + hostile;
  const std::string texts[] = {
      "a b",
      "\"quoted\"",
      "trailing\\",
      "blank, trailing \\\\",
      "back\\\\\"slash",
      "; $ ` | & ^ % ! < >",
      "& echo x > " + dir / "PWNED.txt",
      "%PATH%",
      "\x83\x5C\" \x95\x5C",  // double-byte characters whose second byte is 0x5C
      " ",
  };
  std::vector<CommandWord> words = {literal_word("argdump"),
                                    CommandWord{{"--in=\\", false}, {dos_path, true}},
                                    CommandWord{{dos_path, true}}};
  std::string expected = "--in=\\" + host + "\n" + host + "\n";
  for (const std::string& text : texts) {
    words.push_back(text_word(text));
    expected += text + "\n";
  }
  EXPECT_EQ(run_command(words), 3);
  EXPECT_EQ(read_bytes(args_out), expected);
  EXPECT_EQ(read_bytes(dir / "work/cwd.txt"), "ran");
  for (const char* name : {"PWNED1", "PWNED2", "PWNED3", "PWNED.txt"}) {
    EXPECT_FALSE(file_exists(dir / name)) << name;
    EXPECT_FALSE(file_exists(dir / "work" + "/" + name)) << name;
  }
}

TEST_F(CommandRun, MissingProgramGivesStatusAndMessage) {
  test::PathInFront path(bin);
  int status = 0;
  std::string err = test::capture_stderr([&] { status = run_line("NOSUCHPROG a b"); });
  EXPECT_EQ(status, command_not_run_status);
  EXPECT_NE(err.find("\"NOSUCHPROG\": no such program on PATH"), std::string::npos) << err;
}

TEST_F(CommandRun, RedirectionsAndTheNullDevice) {
  test::PathInFront path(bin);
  test::ScopedCwd cwd(dir.path);
  write_bytes(dir / "in.txt", "from-input\n\r\n\x1a" "end");
  const std::string input = "from-input\n\r\n\x1a" "end";
  std::string out = dir / "out.txt";
  EXPECT_EQ(run_line("echoer <" + dir / "in.txt" + " >" + out), 0);
  EXPECT_EQ(read_bytes(out), "out-line\n" + input);
  EXPECT_EQ(run_line("echoer < " + dir / "in.txt" + " >> " + out), 0);
  EXPECT_EQ(read_bytes(out), "out-line\n" + input + "out-line\n" + input);

  // NUL in any case is the null device: no file of that name appears.
  EXPECT_EQ(run_command({literal_word("echoer"), literal_word("<"), CommandWord{{dir / "in.txt", true}},
                         literal_word(">Nul")}),
            0);
  for (const auto& entry : std::filesystem::directory_iterator(test::fs_path(dir.path))) {
    std::string name = test::path_bytes(entry.path().filename());
    for (char& c : name) c = ascii_upper(c);
    EXPECT_NE(name, "NUL");
  }

  std::string err = test::capture_stderr([&] { EXPECT_NE(run_line("echoer <" + dir / "missing.txt"), 0); });
  EXPECT_NE(err.find("missing.txt"), std::string::npos) << err;
}

TEST_F(CommandRun, OutputIsNeverRedirectedOntoAReadOnlyFile) {
  test::PathInFront path(bin);
  std::string locked = dir / "LOCKED.TXT";
  for (const char* sign : {">", ">>"}) {
    SCOPED_TRACE(sign);
    write_bytes(locked, "kept");
    ASSERT_TRUE(test::make_read_only(locked));
    std::string err = test::capture_stderr(
        [&] { EXPECT_NE(run_line(std::string("echoer ") + sign + dir.path + "\\locked.txt"), 0); });
    EXPECT_NE(err.find("read-only"), std::string::npos) << err;
    EXPECT_EQ(read_bytes(locked), "kept");
    ASSERT_TRUE(test::make_writable(locked));
  }
}

TEST_F(CommandRun, BuiltinCopyBothFormsAndFailures) {
  std::string src = dir / "A,B.IDX";
  write_bytes(src, std::string("index\0bytes\x1a\r\n", 15));
  EXPECT_EQ(run_command({literal_word("Copy"), CommandWord{{src, true}, {",", false}, {dir / "one", true}}}), 0);
  EXPECT_EQ(read_bytes(dir / "one"), read_bytes(src));
  EXPECT_EQ(run_line("COPY " + dir / "one" + " " + dir / "two"), 0);
  EXPECT_EQ(read_bytes(dir / "two"), read_bytes(src));

  write_bytes(dir / "kept", "old");
  std::string err = test::capture_stderr([&] {
    EXPECT_NE(run_line("copy " + dir / "missing," + dir / "kept"), 0);
    EXPECT_NE(run_line("copy " + src + "," + dir / "nodir/x"), 0);
    EXPECT_NE(run_line("copy " + src), 0);
  });
  EXPECT_NE(err.find("missing"), std::string::npos) << err;
  EXPECT_EQ(read_bytes(dir / "kept"), "old");
  EXPECT_FALSE(file_exists(dir / "nodir"));
}

}  // namespace
}  // namespace veldmor
