/*
 * Checks how a typed command line is taken apart before anything is run. split_command_words cuts
 * the text at blanks, plan_command then parts the arguments from the redirections, and
 * copy_operands finds the two names of a copy. Words built by hand from flagged pieces cover
 * paths, where '>' and ',' are ordinary characters.
 */
#include "platform/command_words.h"

#include <gtest/gtest.h>

namespace veldmor {
namespace {

// The brackets keep word boundaries visible: "[a b]" and "[a][b]" differ, and an empty list gives
// "".
std::string words_as_text(const std::vector<CommandWord>& words) {
  std::string out;
  for (const CommandWord& w : words) {
    out += '[';
    out += word_text(w);
    out += ']';
  }
  return out;
}

TEST(CommandPlan, SplitsAtBlanksAndTakesOutRedirections) {
  struct Case {
    std::string line;
    std::string args;
    std::string input;
    std::string output;
    bool append;
  };
  const Case cases[] = {
      {"lha  e\tX.LZH", "[lha][e][X.LZH]", "", "", false},
      {"  prog a >OUT", "[prog][a]", "", "OUT", false},
      {"prog > OUT a", "[prog][a]", "", "OUT", false},
      {"prog >>LOG", "[prog]", "", "LOG", true},
      {"prog >> LOG", "[prog]", "", "LOG", true},
      {"prog <IN b", "[prog][b]", "IN", "", false},
      {"prog < IN >nul", "[prog]", "IN", "nul", false},
      {"prog a>b", "[prog][a>b]", "", "", false},  // only at the start of a word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CommandPlan plan = plan_command(split_command_words(c.line));
    EXPECT_EQ(plan.error, "");
    EXPECT_EQ(words_as_text(plan.args), c.args);
    // A missing redirection reads as "", so an empty field in a case means that none was found.
    EXPECT_EQ(plan.input ? word_text(*plan.input) : "", c.input);
    EXPECT_EQ(plan.output ? word_text(*plan.output) : "", c.output);
    EXPECT_EQ(plan.append, c.append);
  }
  // A sign with no word after it is an error, and so is a line of blanks, which names no program.
  EXPECT_NE(plan_command(split_command_words("prog >")).error, "");
  EXPECT_NE(plan_command(split_command_words("   ")).error, "");
}

TEST(CommandPlan, EmptyWordsDropAndPathsNeverRedirect) {
  // A word drops out only when all its pieces are empty, as in the fourth one here.
  std::vector<CommandWord> words = {literal_word("prog"), CommandWord{{"", true}}, literal_word("x"),
                                    CommandWord{{"", false}, {"", true}}, CommandWord{{">NUL", true}}};
  CommandPlan plan = plan_command(words);
  EXPECT_EQ(words_as_text(plan.args), "[prog][x][>NUL]");
  EXPECT_FALSE(plan.output);
  EXPECT_TRUE(is_null_device("NUL"));
  EXPECT_TRUE(is_null_device("nUl"));
  EXPECT_FALSE(is_null_device("NUL.TXT"));
}

TEST(CommandPlan, CopyOperandsSplitAtALiteralCommaOnly) {
  // The blank split leaves "A.IDX,C:\W\QORVIND.$$$" as one word, which copy_operands then cuts at
  // the comma.
  auto ops = copy_operands(split_command_words("copy A.IDX,C:\\W\\QORVIND.$$$"));
  ASSERT_TRUE(ops);
  EXPECT_EQ(ops->from, "A.IDX");
  EXPECT_EQ(ops->to, "C:\\W\\QORVIND.$$$");
  ops = copy_operands(split_command_words("COPY A B"));
  ASSERT_TRUE(ops);
  EXPECT_EQ(ops->from, "A");
  EXPECT_EQ(ops->to, "B");
  // A comma inside a path piece belongs to the name.
  ops = copy_operands({literal_word("copy"), CommandWord{{"a,b", true}, {",", false}, {"c,d", true}}});
  ASSERT_TRUE(ops);
  EXPECT_EQ(ops->from, "a,b");
  EXPECT_EQ(ops->to, "c,d");
  EXPECT_FALSE(copy_operands(split_command_words("copy A")));
  // The trailing blank adds no word, so nothing follows the comma and there is no second name.
  EXPECT_FALSE(copy_operands(split_command_words("copy A, ")));
  EXPECT_FALSE(copy_operands(split_command_words("copy A B C")));
}

}  // namespace
}  // namespace veldmor
