// [TITLE]: the title pick-up rules ("tc#" classes and "tp#" patterns) and
// the check that a usable rule exists.
#pragma once

#include "config/suite_settings.h"
#include "text/text_lines.h"

namespace veldmor {

// Reads to the end of the text (lines of later sections count too), fills
// title_classes, title_class_count and title_patterns, and checks them.
// A configuration without a first class that has a pattern, or with an
// empty rule text, is refused on standard error and the program ends with
// exit code 1.
void read_title_section(SuiteSettings& settings, TextReader& reader);

}  // namespace veldmor
