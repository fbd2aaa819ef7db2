/*
 * Feeds short configuration bodies to read_title_section and checks the tables it fills, the
 * messages it refuses with and the warnings it prints. read_title is for accepted bodies and
 * returns the settings, refusal_of returns the message, and pattern_list turns a class's number
 * table into a vector for comparing. The bodies hold no section heading, so the reader starts
 * directly at the section's lines. Each call works on fresh settings, so nothing carries over
 * between bodies.
 */
#include "config/title_section.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace veldmor {
namespace {

// The settings from a section that is accepted.
SuiteSettings read_title(const std::string& body) {
  SuiteSettings settings;
  TextReader reader{body};
  EXPECT_EQ(read_title_section(settings, reader), std::nullopt) << body;
  return settings;
}

// Empty when the section is accepted, so comparing the result with a message also fails if a body
// that should be refused passes.
std::optional<std::string> refusal_of(const std::string& body) {
  SuiteSettings settings;
  TextReader reader{body};
  return read_title_section(settings, reader);
}

std::vector<int> pattern_list(const TitleClass& title_class) {
  std::vector<int> numbers;
  // The numbers are indexes into title_patterns, ended by -1; the range loop also stops at the end
  // of a table that has no -1.
  for (std::int16_t n : title_class.pattern_numbers) {
    if (n == -1) break;
    numbers.push_back(n);
  }
  return numbers;
}

TEST(TitleSection, ClassesTakeTheirPatterns) {
  SuiteSettings s = read_title(
      "tc#1title\n"
      "tp#1*\n"
      "; a comment, and lines of no form:\n"
      "tc1x\n tc#1x\ntp-1x\n"
      "TC#2 second\n"
      "tp#3 no class yet\n"
      "tp#2b\n"
      "tC#1dup\n"      // a second class "1": its patterns go to the first
      "Tp#1c\n"
      "tc#3\n"         // an empty text passes: the line end counted
      "[MES_MAX]\n"    // does not end the section
      "tp#3d\n");
  ASSERT_EQ(s.title_class_count, 4);
  EXPECT_EQ(s.title_classes[0].key, '1');
  EXPECT_EQ(s.title_classes[0].text, "title");
  EXPECT_EQ(s.title_classes[1].key, '2');
  EXPECT_EQ(s.title_classes[1].text, " second");
  EXPECT_EQ(s.title_classes[2].text, "dup");
  EXPECT_EQ(s.title_classes[3].text, "");
  // Patterns are numbered across all classes in file order, and a tp# line without a class uses up
  // no number: "*" is 0, "b" is 1, "c" is 2 and "d" is 3, though "tp#3 no class yet" stood before
  // "b".
  EXPECT_EQ(pattern_list(s.title_classes[0]), (std::vector<int>{0, 2}));
  EXPECT_EQ(pattern_list(s.title_classes[1]), (std::vector<int>{1}));
  EXPECT_EQ(pattern_list(s.title_classes[2]), (std::vector<int>{}));
  EXPECT_EQ(pattern_list(s.title_classes[3]), (std::vector<int>{3}));
  EXPECT_EQ(s.title_patterns[0], "*");
  EXPECT_EQ(s.title_patterns[1], "b");
  EXPECT_EQ(s.title_patterns[2], "c");
  EXPECT_EQ(s.title_patterns[3], "d");
  EXPECT_EQ(s.title_classes[4].key, 0);  // free
}

TEST(TitleSection, LastCharacterIsRemovedEvenWithoutALineEnd) {
  SuiteSettings s = read_title("tc#1x\ntp#1yz");
  EXPECT_EQ(s.title_patterns[0], "y");
  s = read_title("tc#1x\r\ntp#1y\n");  // only the last character goes
  EXPECT_EQ(s.title_classes[0].text, "x\r");
}

TEST(TitleSection, RefusalsGiveTheirMessage) {
  const std::string no_rule = "QORV.CFG format error    no title picup rule(tc#n/tp#n)";
  struct Case { std::string body; std::string err; };
  const Case cases[] = {
      {"", no_rule},
      {"; nothing here\n[OPTION]\n", no_rule},
      {"tc#1title\n", no_rule},
      {"tp#1y\ntc#1x\n", no_rule},      // the pattern came before its class
      {"tc#ax\ntp#Ay\n", no_rule},      // keys compare exactly
      {"tc#1x\ntc#2y\ntp#2z\n", no_rule},  // only the first class counts
      {"tc#1x\ntp#1y\ntc#2", "QORV.CFG format error   no rule found in tc#2\n"},
      {"tc#1x\ntp#1", "QORV.CFG format error   no rule found in tp#1\n"},
      {"tc#1x\ntc#2y\ntp#1a\ntp#2", "QORV.CFG format error   no rule found in tp#2\n"},
      // A NUL right after the key ends the line's text: the pattern is empty.
      {std::string("tc#1x\ntp#1\0y\n", 13), "QORV.CFG format error   no rule found in tp#1\n"},
      // The file ends right after "tc#": no key, and an empty text.
      {"tc#1x\ntp#1y\ntc#", std::string("QORV.CFG format error   no rule found in tc#") + '\0' + "\n"},
  };
  for (const auto& c : cases) {
    // An empty text is judged before the last character is removed: "tc#2" at the end of the file
    // is refused, while "tc#3\n" passes with the text "". The body with a NUL needs its explicit
    // length of 13, or the string would end at that NUL.
    EXPECT_EQ(refusal_of(c.body), c.err) << c.body;
  }
}

TEST(TitleSection, LinesBeyondTheTablesAreIgnoredWithAWarning) {
  std::string classes = "tc#0x\ntp#0y\n";
  // Adds 35 classes to the first, one more than the table holds. Class i gets the key '!' + i, so
  // the last one kept is 'C' at index 34 and the one ignored is 'D'.
  for (int i = 1; i < 36; ++i) classes += "tc#" + std::string(1, static_cast<char>('!' + i)) + "x\n";
  classes += "tp#0z\n";
  ::testing::internal::CaptureStderr();
  SuiteSettings s = read_title(classes);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.title_class_count, 35);
  EXPECT_EQ(s.title_classes[34].key, '!' + 34);
  // At i = 15 the loop makes a second class with the key '0', yet "z" still goes to the first. It
  // also shows that reading goes on after the ignored line.
  EXPECT_EQ(pattern_list(s.title_classes[0]), (std::vector<int>{0, 1}));
  EXPECT_EQ(err, "QORV.CFG warning: [TITLE] has more than 35 tc# lines; ignored: tc#D\n");

  std::string patterns = "tc#1x\n";
  for (int i = 0; i < 36; ++i) patterns += "tp#1p" + std::to_string(i) + "\n";
  ::testing::internal::CaptureStderr();
  s = read_title(patterns);
  err = ::testing::internal::GetCapturedStderr();
  std::vector<int> all;
  for (int i = 0; i < 35; ++i) all.push_back(i);
  EXPECT_EQ(pattern_list(s.title_classes[0]), all);
  // A class that holds all 35 patterns still has room for the closing -1, at index 35.
  EXPECT_EQ(s.title_classes[0].pattern_numbers[35], -1);
  EXPECT_EQ(s.title_patterns[34], "p34");
  EXPECT_EQ(err, "QORV.CFG warning: [TITLE] has more than 35 tp# patterns; ignored: tp#1\n");

  ::testing::internal::CaptureStderr();
  // 48 characters are the longest text kept. The class "3" with 49 is not stored, so its pattern
  // "q" finds no class and is dropped without a warning of its own.
  s = read_title("tc#1x\ntp#1y\ntc#2" + std::string(48, 'a') + "\ntc#3" + std::string(49, 'b') +
                 "\ntp#3q\n");
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.title_class_count, 2);
  EXPECT_EQ(s.title_classes[1].text, std::string(48, 'a'));
  EXPECT_EQ(err, "QORV.CFG warning: [TITLE] rule text longer than 48 characters; ignored: tc#3\n");
}

}  // namespace
}  // namespace veldmor
