/*
 * Pins down the text form parse_fault accepts, a step, a count and an optional stop name joined by
 * colons, with one table of good texts and one list that must yield nothing.
 */
#include "platform/fault_hook.h"

#include <gtest/gtest.h>

namespace veldmor {
namespace {

TEST(FaultHook, ReadsStepCountAndStop) {
  struct Case {
    std::string text;
    std::string step;
    long count;
    FaultStop stop;
  };
  // With the third field left out, as in "packed:1", the stop is Kill.
  const Case cases[] = {
      {"packed:1", "packed", 1, FaultStop::Kill},
      {"running:12:KILL", "running", 12, FaultStop::Kill},
      {"backup:2:TERM", "backup", 2, FaultStop::Term},
      {"edited:3:INT", "edited", 3, FaultStop::Int},
      {"cleanup:1:HUP", "cleanup", 1, FaultStop::Hup},
      {"link:2:FAIL", "link", 2, FaultStop::Fail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto fault = parse_fault(c.text);
    // Ends the test on an empty result, since the checks below dereference it.
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->step, c.step);
    EXPECT_EQ(fault->count, c.count);
    EXPECT_EQ(fault->stop, c.stop);
  }
}

TEST(FaultHook, AnyOtherFormAsksForNothing) {
  // The count must be at least 1 and below 99999999999, which a 64-bit long could still hold; stop
  // names match in upper case only.
  for (const char* text : {"", "packed", ":1", "packed:", "packed:0", "packed:-1", "packed:1x",
                           "packed:99999999999", "packed:1:", "packed:1:QUIT", "packed:1:term", "link:1:fail",
                           "packed:1:TERM:2"}) {
    EXPECT_FALSE(parse_fault(text)) << text;
  }
}

}  // namespace
}  // namespace veldmor
