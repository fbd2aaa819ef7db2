/*
 * Checks which QORV.CFG locate_installation picks for a given current directory, PATH and drive
 * map. Each row of locator_cases describes a small tree; the fixture builds it under a scratch
 * directory, switches the process to it and runs the lookup, and the test compares the path found
 * with the expected one. The current directory and the environment belong to the whole process, so
 * they are saved before each case and restored after it.
 */
#include "driver/locator.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/host_path.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

// Runs the locator in a scratch tree with a chosen current directory and
// PATH, and puts both back afterwards.
class Locator : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = std::filesystem::current_path();
    saved_path_ = test::get_env("PATH");
    saved_drives_ = test::get_env("VELDMOR_DRIVES");
  }
  void TearDown() override {
    std::error_code ec;
    // The scratch tree is removed only after TearDown, when root_ is destroyed, so the process has
    // to leave it first. The error code form does not throw on failure, so the variables below are
    // still restored.
    std::filesystem::current_path(saved_cwd_, ec);
    EXPECT_FALSE(ec) << ec.message();
    test::set_env("PATH", saved_path_);
    test::set_env("VELDMOR_DRIVES", saved_drives_);
    forget_directory_cache();
  }

  // "{root}" in `text` stands for the scratch directory, ':' between PATH
  // entries for the host's list separator.
  std::string expand(std::string text, bool path_list = false) const {
    // Separators are exchanged before "{root}" is filled in, so a ':' inside the scratch path
    // itself, as after a Windows drive letter, stays. With ';' as separator, "{root}/a:{root}/b"
    // becomes two entries split at the ';'.
    if (path_list) {
      for (char& c : text) {
        if (c == ':') c = path_list_separator();
      }
    }
    // Searches from the start after each replacement, which ends only because the scratch path
    // does not itself contain "{root}".
    for (std::size_t at; (at = text.find("{root}")) != std::string::npos;) {
      text.replace(at, 6, root_.path);
    }
    return text;
  }

  // Builds the tree, enters `cwd` and runs the lookup; all paths are relative to the scratch
  // directory, and an empty `cwd` is that directory itself. Directories in `dirs` are made first,
  // so a case can have a directory where a program file is expected. Parents such as "deep" are
  // listed nowhere, so make_dir has to create them.
  std::optional<std::string> locate(const std::vector<std::string>& files,
                                    const std::vector<std::string>& dirs, const std::string& cwd,
                                    const std::optional<std::string>& path,
                                    const std::optional<std::string>& drives) {
    for (const auto& d : dirs) test::make_dir(root_ / d);
    for (const auto& f : files) {
      std::string full = root_ / f;
      test::make_dir(full.substr(0, full.rfind('/')));
      test::write_bytes(full, "x");
    }
    test::make_dir(root_ / cwd);
    std::error_code ec;
    std::filesystem::current_path(root_ / cwd, ec);
    EXPECT_FALSE(ec) << ec.message();
    // No value unsets the variable, while an empty string sets it to nothing; the cases tell the
    // two apart.
    test::set_env("PATH", path ? std::optional(expand(*path, true)) : std::nullopt);
    test::set_env("VELDMOR_DRIVES", drives ? std::optional(expand(*drives)) : std::nullopt);
    // Has to come after the tree and both variables are in place, so that the lookup does not
    // answer from directories seen in an earlier case.
    forget_directory_cache();
    return locate_installation();
  }

  test::TempDir root_;
  std::filesystem::path saved_cwd_;
  std::optional<std::string> saved_path_;
  std::optional<std::string> saved_drives_;
};

// One tree and the result expected from it. `drives` comes last with a default, so rows that need
// no drive map leave it out and run with VELDMOR_DRIVES unset.
struct LocatorCase {
  const char* label;
  std::vector<std::string> files;
  std::vector<std::string> dirs;
  std::string cwd;
  std::optional<std::string> path;
  // No value means that no installation may be found.
  std::optional<std::string> expected;
  std::optional<std::string> drives = std::nullopt;  // VELDMOR_DRIVES
};

// Without this, a failure would show the parameter as raw bytes; GoogleTest finds the function
// because it is in the namespace of the type.
void PrintTo(const LocatorCase& c, std::ostream* os) { *os << c.label; }

// Has to be defined before locator_cases, whose rows read it while they are initialized.
const std::string long_dir = "deep/" + std::string(90, 'd');

// QORV.EXE settles the directory, first the current one and then the PATH entries in order;
// QORV.CFG is then looked for only there. With QORV.EXE in both a and b but QORV.CFG in b alone,
// the path a:b gives nothing. The result spells the name QORV.CFG even where the file is stored as
// Qorv.Cfg.
const LocatorCase locator_cases[] = {
    {"both in the current directory bind it; PATH is not needed",
     {"work/QORV.EXE", "work/QORV.CFG", "q/QORV.EXE", "q/QORV.CFG"}, {}, "work", "{root}/q",
     "{root}/work/QORV.CFG"},
    {"QORV.EXE in the current directory without QORV.CFG: none, PATH not tried",
     {"work/QORV.EXE", "q/QORV.EXE", "q/QORV.CFG"}, {}, "work", "{root}/q", std::nullopt},
    {"QORV.CFG alone in the current directory does not count",
     {"work/QORV.CFG", "q/QORV.EXE", "q/QORV.CFG"}, {}, "work", "{root}/q", "{root}/q/QORV.CFG"},
    {"the second PATH entry holds the installation",
     {"q/QORV.EXE", "q/QORV.CFG"}, {"dos"}, "work", "{root}/dos:{root}/q", "{root}/q/QORV.CFG"},
    {"the first entry with QORV.EXE decides, even without QORV.CFG",
     {"a/QORV.EXE", "b/QORV.EXE", "b/QORV.CFG"}, {}, "work", "{root}/a:{root}/b", std::nullopt},
    {"an entry that ends in a separator gets none doubled",
     {"q/QORV.EXE", "q/QORV.CFG"}, {}, "work", "{root}/q/", "{root}/q/QORV.CFG"},
    {"empty entries are passed over",
     {"q/QORV.EXE", "q/QORV.CFG"}, {}, "work", "::{root}/q:", "{root}/q/QORV.CFG"},
    {"a relative entry gives a relative result", {"q/QORV.EXE", "q/QORV.CFG"}, {}, "", "q",
     "q/QORV.CFG"},
    {"a directory named QORV.EXE is no program file",
     {"q/QORV.EXE", "q/QORV.CFG", "fake/QORV.CFG"}, {"fake/QORV.EXE", "work/QORV.EXE"}, "work",
     "{root}/fake:{root}/q", "{root}/q/QORV.CFG"},
    {"a long PATH entry is taken whole", {long_dir + "/QORV.EXE", long_dir + "/QORV.CFG"}, {},
     "work", "{root}/" + long_dir, "{root}/" + long_dir + "/QORV.CFG"},
    {"PATH unset", {"q/QORV.EXE", "q/QORV.CFG"}, {}, "work", std::nullopt, std::nullopt},
    {"PATH set but empty", {"q/QORV.EXE", "q/QORV.CFG"}, {}, "work", "", std::nullopt},
    {"no installation anywhere", {}, {"a", "b"}, "work", "{root}/a:{root}/b", std::nullopt},
    {"names compare without regard to case", {"q/qorv.exe", "q/Qorv.Cfg"}, {}, "work", "{root}/q",
     "{root}/q/QORV.CFG"},
#ifdef _WIN32
    // The current directory is a host path there, which is read as it is.
    {"a current directory on a mapped drive is given as the host has it",
     {"work/QORV.EXE", "work/QORV.CFG"}, {}, "work", std::nullopt, "{root}/work/QORV.CFG", "C={root}"},
#else
    {"a current directory on a mapped drive is given in DOS form",
     {"work/QORV.EXE", "work/QORV.CFG"}, {}, "work", std::nullopt, "C:\\work\\QORV.CFG", "C={root}"},
    {"the root of a mapped drive gets a single backslash", {"QORV.EXE", "QORV.CFG"}, {}, "",
     std::nullopt, "C:\\QORV.CFG", "C={root}"},
#endif
#ifndef _WIN32
    // No full path of such a directory reads back to it; "we/ird" beside it
    // is another directory. (A Windows name holds no backslash.)
    {"a current directory whose host name holds a backslash is named relatively",
     {"we\\ird/QORV.EXE", "we\\ird/QORV.CFG", "we/ird/QORV.CFG"}, {}, "we\\ird", std::nullopt,
     "QORV.CFG"},
    {"so it is on a mapped drive", {"we\\ird/QORV.EXE", "we\\ird/QORV.CFG"}, {}, "we\\ird",
     std::nullopt, "QORV.CFG", "C={root}"},
#endif
};

// Locator derives from the plain Test class, so the parameter interface is added here. GoogleTest
// makes a new object for each case, which gives each its own scratch directory.
class LocatorCases : public Locator, public ::testing::WithParamInterface<LocatorCase> {};

TEST_P(LocatorCases, FindsQorvCfg) {
  const LocatorCase& c = GetParam();
  auto result = locate(c.files, c.dirs, c.cwd, c.path, c.drives);
  std::optional<std::string> expected;
  // Both sides get the same separators, because the locator may join the name with '\' where a row
  // writes '/'. A row therefore does not check which of the two was used.
  if (c.expected) expected = test::host_separators(expand(*c.expected));
  if (result) result = test::host_separators(*result);
  EXPECT_EQ(result, expected) << c.label;
}

// GoogleTest takes only letters, digits and underscores in a case name, and no name twice. "PATH
// unset" becomes PATH_unset and "QORV.EXE" becomes QORVEXE, so labels must differ in more than
// punctuation.
std::string case_name(const ::testing::TestParamInfo<LocatorCase>& info) {
  std::string name;
  for (const char* c = info.param.label; *c != '\0'; ++c) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // have.
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    if (*c == ' ') name += '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LocatorCases, ::testing::ValuesIn(locator_cases), case_name);

}  // namespace
}  // namespace veldmor
