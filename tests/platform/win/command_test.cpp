/*
 * Starts copies of a small argument-printing program through run_command and checks what reached
 * it, by its redirected output and its exit status. The fixture puts one copy in a folder with a
 * blank in its name, on PATH, and another in a folder it does not add to PATH. Most tests type a
 * command line, which is split into words first; the hostile arguments are handed over as
 * ready-made words. A command that is refused gives 127 and a reason on stderr, and the tests then
 * look at the disk for traces of a run.
 */
#include "platform/command.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/platform_fixtures.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::file_exists;

// A command line as typed: split at blanks into literal words, then run.
int run_command_line(const std::string& line) { return run_command(split_command_words(line)); }

// Made without split_command_words, so blanks, quotes and redirection signs in the text stay part
// of one argument.
CommandWord path_word(const std::string& path) { return CommandWord{{path, true}}; }
using test::read_bytes;

struct WindowsCommand : ::testing::Test {
  test::TempDir dir;
  std::string bin = dir / "bin dir";
  std::string out = dir / "out.txt";
  std::unique_ptr<test::ScopedEnv> path;
  void SetUp() override {
    test::make_dir(bin);
    std::filesystem::copy_file(VELDMOR_PRINT_ARGS, bin + "/printargs.exe");
    test::make_dir(dir / "tool");
    // The fixture does not add this folder to PATH; the copy is started by its full path without
    // the ending.
    std::filesystem::copy_file(VELDMOR_PRINT_ARGS, dir / "tool/pa.exe");
    // A quoted entry with a blank in it, after one that names nothing.
    path = std::make_unique<test::ScopedEnv>("PATH", dir / "none;\"" + bin + "\";" +
                                                         test::get_env("PATH").value_or(""));
  }
};

TEST_F(WindowsCommand, EveryHostileArgumentReachesTheProgramWholeAndNothingElseRuns) {
  const std::string args[] = {
      "a b",
      "\"quoted\"",
      "trailing\\",
      "back\\\\\"slash",
      "; $ ` | & ^ % ! < >",
      "& echo x > " + dir / "PWNED.txt",
      "%PATH%",
      "\x83\x5C",          // a double-byte character whose second byte is 0x5C
      "\x83\x5C\" \x95\x5C",
      " ",
  };
  // The redirection stands before the arguments and is not one of them: it appears neither in the
  // expected output nor in the count.
  std::vector<CommandWord> words{literal_word("printargs"), literal_word(">" + out)};
  std::string expected;
  for (const std::string& a : args) {
    words.push_back(path_word(a));
    expected += "[" + a + "]\n";
  }
  // The program's exit status is its number of arguments, ten here, so an argument split in two or
  // dropped shows in the status as well as in the text.
  EXPECT_EQ(run_command(words), static_cast<int>(std::size(args)));
  EXPECT_EQ(read_bytes(out), expected);
  EXPECT_FALSE(file_exists(dir / "PWNED.txt"));
}

TEST_F(WindowsCommand, ProgramIsFoundWithEndingsAlongQuotedPathEntries) {
  // A bare name, a name in other case with its ending, and a full path that still needs .exe
  // added.
  for (const std::string& program : std::vector<std::string>{"printargs", "PRINTARGS.EXE", dir / "tool\\pa"}) {
    EXPECT_EQ(run_command_line(program + " one two >" + out), 2) << program;
    EXPECT_EQ(read_bytes(out), "[one]\n[two]\n") << program;
  }
  std::string err = test::capture_stderr([&] { EXPECT_EQ(run_command_line("nosuch x"), 127); });
  EXPECT_NE(err.find("no such program on PATH"), std::string::npos) << err;
}

TEST_F(WindowsCommand, StartedProgramsRunInTheRunsJob) {
  // The job ends them when the run ends, however it ends. (The test itself
  // runs in no job, or the child's answer would prove nothing.)
  BOOL self_in_job = TRUE;
  ASSERT_TRUE(::IsProcessInJob(::GetCurrentProcess(), nullptr, &self_in_job));
  ASSERT_FALSE(self_in_job);
  // Makes the program print "(job)" ahead of its arguments when it finds itself in a job.
  test::ScopedEnv flag("PRINT_ARGS_JOB", "1");
  EXPECT_EQ(run_command_line("printargs x >" + out), 1);
  EXPECT_EQ(read_bytes(out), "(job)\n[x]\n");
}

TEST_F(WindowsCommand, BatchFilesAreRefusedAndNeverRun) {
  for (const std::string name : {"job.bat", "JOB2.CMD"}) {
    // Run by a command interpreter, the file would leave RAN.txt behind, so the missing file
    // proves more than the status does.
    test::write_bytes(bin + "/" + name, "echo ran > \"" + dir / "RAN.txt" + "\"\r\n");
    std::string err = test::capture_stderr([&] { EXPECT_EQ(run_command_line(name + " x"), 127); });
    EXPECT_NE(err.find("batch files are not run"), std::string::npos) << err;
    EXPECT_FALSE(file_exists(dir / "RAN.txt")) << name;
  }
}

TEST_F(WindowsCommand, RedirectionsNulAndReadOnlyTargets) {
  test::write_bytes(dir / "in.txt", "input");
  // NUL is accepted as a target, unlike the other device name at the end of this test.
  EXPECT_EQ(run_command_line("printargs a <" + dir / "in.txt" + " >NUL"), 1);
  EXPECT_EQ(run_command_line("printargs a >" + out), 1);
  // The second run must append: with ">" again the file would hold only "[b]".
  EXPECT_EQ(run_command_line("printargs b >>" + out), 1);
  EXPECT_EQ(read_bytes(out), "[a]\n[b]\n");
  ASSERT_TRUE(::SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_READONLY));
  std::string err = test::capture_stderr([&] { EXPECT_EQ(run_command_line("printargs c >" + out), 127); });
  EXPECT_NE(err.find("file is read-only"), std::string::npos) << err;
  // The refusal comes before the target is emptied, so both earlier lines are still there.
  EXPECT_EQ(read_bytes(out), "[a]\n[b]\n");
  // An ending does not make a device name a file name: LPT1.TXT is still LPT1.
  err = test::capture_stderr([&] { EXPECT_EQ(run_command_line("printargs c >" + dir / "LPT1.TXT"), 127); });
  EXPECT_NE(err.find("is a device"), std::string::npos) << err;
}

}  // namespace
}  // namespace veldmor
