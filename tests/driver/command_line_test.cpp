#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldmor {
namespace {

TEST(CommandLine, OptionScanTargetsAndUsage) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    bool usage;
    int auto_title;
    Args targets;
  };
  const Case cases[] = {
      {{}, true, 0, {}},
      {{"-?"}, true, 0, {}},
      {{"/?"}, true, 0, {}},
      {{"-?abc", "FOO.IDX"}, true, 0, {}},
      {{"-t", "-?"}, true, 1, {}},
      {{"-t", "FOO.IDX"}, false, 1, {"FOO.IDX"}},
      {{"/T", "FOO.IDX"}, false, 1, {"FOO.IDX"}},
      {{"-T", "FOO.IDX"}, false, 1, {"FOO.IDX"}},
      {{"/t", "FOO.IDX"}, false, 1, {"FOO.IDX"}},
      {{"-tx", "FOO.IDX"}, false, 1, {"FOO.IDX"}},
      {{"-x", "FOO.IDX"}, false, 0, {"FOO.IDX"}},
      {{"-", "/", "FOO.IDX"}, false, 0, {"FOO.IDX"}},
      {{"/x", "FOO.IDX"}, false, 0, {"FOO.IDX"}},
      // Everything after the target: options ignored, the rest more targets.
      {{"FOO.IDX", "-t"}, false, 0, {"FOO.IDX"}},
      {{"FOO.IDX", "-?"}, false, 0, {"FOO.IDX"}},
      {{"A.IDX", "-t", "B.IDX", "/?", "C.IDX"}, false, 0, {"A.IDX", "B.IDX", "C.IDX"}},
      // No target at all.
      {{"-t"}, false, 1, {}},
      {{"-"}, false, 0, {}},
      // A '/' argument longer than two bytes is a host path.
      {{"/srv/log/FOO.IDX"}, false, 0, {"/srv/log/FOO.IDX"}},
      {{"/tt"}, false, 0, {"/tt"}},
      {{"-t", "/srv/a.idx", "/t", "/b.idx"}, false, 1, {"/srv/a.idx", "/b.idx"}},
      // A target is kept exactly as typed, wild cards and length included.
      {{"log\\*.idx"}, false, 0, {"log\\*.idx"}},
      {{std::string(120, 'A')}, false, 0, {std::string(120, 'A')}},
      {{""}, false, 0, {""}},
      // "--" ends the options: file names that begin with '-' are targets.
      {{"--", "-T.IDX", "A.IDX"}, false, 0, {"-T.IDX", "A.IDX"}},
      {{"-t", "--", "-?.IDX"}, false, 1, {"-?.IDX"}},
      {{"A.IDX", "--", "-B.IDX", "--"}, false, 0, {"A.IDX", "-B.IDX", "--"}},
      {{"--"}, false, 0, {}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    CommandLine line = parse_command_line(c.args);
    EXPECT_EQ(line.show_usage, c.usage) << label;
    EXPECT_EQ(line.auto_title, c.auto_title) << label;
    EXPECT_EQ(line.targets, c.targets) << label;
  }
}

TEST(CommandLine, ListIsAnOptionBeforeTheTargetsOnly) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    bool list;
    int auto_title;
    Args targets;
  };
  const Case cases[] = {
      {{"--list", "*.IDX"}, true, 0, {"*.IDX"}},
      {{"--list", "-t", "A.IDX", "B.IDX"}, true, 1, {"A.IDX", "B.IDX"}},
      {{"-t", "--list", "A.IDX"}, true, 1, {"A.IDX"}},
      {{"--list"}, true, 0, {}},
      // After the target it is ignored like every option; after "--" it is a target.
      {{"A.IDX", "--list"}, false, 0, {"A.IDX"}},
      {{"--", "--list"}, false, 0, {"--list"}},
      // Only the exact word: others are options without effect, as before.
      {{"--LIST", "A.IDX"}, false, 0, {"A.IDX"}},
      {{"--lis", "A.IDX"}, false, 0, {"A.IDX"}},
      {{"--list=1", "A.IDX"}, false, 0, {"A.IDX"}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    CommandLine line = parse_command_line(c.args);
    EXPECT_FALSE(line.show_usage) << label;
    EXPECT_EQ(line.list_only, c.list) << label;
    EXPECT_EQ(line.auto_title, c.auto_title) << label;
    EXPECT_EQ(line.targets, c.targets) << label;
  }
  // --list does not hide -?.
  EXPECT_TRUE(parse_command_line({"--list", "-?", "A.IDX"}).show_usage);
}

}  // namespace
}  // namespace veldmor
