#include "index/command_template.h"

#include <gtest/gtest.h>

namespace veldmor {
namespace {

TEST(CommandTemplate, OnePassExpansion) {
  struct Case {
    std::string templ;
    TemplateUse use;
    std::string expected;
  };
  const std::string a = "ABC.IDX";
  const std::string d = "C:\\WORK\\";
  const Case cases[] = {
      {"lha eiw=$d $z", TemplateUse::Unpack, "lha eiw=C:\\WORK\\ ABC.IDX"},
      {"lha a $z $f", TemplateUse::Pack, "lha a ABC.IDX C:\\WORK\\"},
      {"$z$d", TemplateUse::Unpack, "ABC.IDXC:\\WORK\\"},
      {"$$z", TemplateUse::Unpack, "$ABC.IDX"},
      {"x $", TemplateUse::Unpack, "x $"},
      {"$Z $D $F", TemplateUse::Unpack, "$Z $D $F"},
      {"$f", TemplateUse::Unpack, "$f"},  // not a placeholder of the unpack command
      {"$d", TemplateUse::Pack, "$d"},
      {"QORVIND.$$$", TemplateUse::Pack, "QORVIND.$$$"},
      {"$z $z$$d", TemplateUse::Unpack, "ABC.IDX ABC.IDX$C:\\WORK\\"},
      {"", TemplateUse::Pack, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    EXPECT_EQ(expand_command_template(c.templ, c.use, a, d), c.expected);
  }
  // A value that begins with '-' is named through the current directory, in
  // the line and in its words alike; a '-' further on is left alone.
  EXPECT_EQ(expand_command_template("x $z $d", TemplateUse::Unpack, "-A.IDX", "-W\\"), "x .\\-A.IDX .\\-W\\");
  EXPECT_EQ(expand_command_template("x $z", TemplateUse::Unpack, "B-A.IDX", d), "x B-A.IDX");
  EXPECT_EQ(command_text(expand_command_words("x -o$z", TemplateUse::Unpack, "-A.IDX", d)), "x -o.\\-A.IDX");
}

// Each word rendered as its pieces: literal text as is, paths in <>.
std::string render(const std::vector<CommandWord>& words) {
  std::string out;
  for (const CommandWord& word : words) {
    out += "[";
    for (const CommandPiece& p : word) out += p.is_path ? "<" + p.text + ">" : p.text;
    out += "]";
  }
  return out;
}

TEST(CommandTemplate, WordsSplitBeforeExpansionWithPathPieces) {
  // A value with blanks and a leading '>' stays inside its word as a path.
  EXPECT_EQ(render(expand_command_words("lha  eiw=$d\t$z", TemplateUse::Unpack, "> my log.IDX", "W D\\")),
            "[lha][eiw=<W D\\>][<> my log.IDX>]");
  EXPECT_EQ(render(expand_command_words("p $$z$f.", TemplateUse::Pack, "A.", "Q")), "[p][$<A.><Q>.]");
  // An empty value leaves an empty path piece; the interpreter drops a word
  // that is empty as a whole.
  auto words = expand_command_words("x $d y", TemplateUse::Unpack, "A.IDX", "");
  EXPECT_EQ(render(words), "[x][<>][y]");
  EXPECT_EQ(command_text(plan_command(words).args), "x y");
}

TEST(ArchivePath, MergedWithNothingCutAndADotForNoExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"ABC", "ABC."},
      {"ABC.IDX", "ABC.IDX"},
      {"ABC.", "ABC."},
      {"LOG\\ABCD_3.IDX", "LOG\\ABCD_3.IDX"},
      {"C:FOO", "C:FOO."},
      {"C:\\QORV\\LOG\\VERYLONGNAME.INDEXFILE", "C:\\QORV\\LOG\\VERYLONGNAME.INDEXFILE"},
      {"/srv/qorv/log/a.b.idx", "/srv/qorv/log/a.b.idx"},
      {"/srv/qorv/log/noext", "/srv/qorv/log/noext."},
      {"\x95\x5c\\A", "\x95\x5c\\A."},  // a double-byte character whose second byte is 0x5C
  };
  for (const auto& [target, archive] : cases) {
    SCOPED_TRACE(target);
    EXPECT_EQ(build_archive_path(target), archive);
  }
}

}  // namespace
}  // namespace veldmor
