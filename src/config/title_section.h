// [TITLE]: the title pick-up rules ("tc#" classes and "tp#" patterns) and
// the check that a usable rule exists.
#pragma once

#include <optional>
#include <string>

#include "config/suite_settings.h"
#include "text/text_lines.h"

namespace veldmor {

// Reads to the end of the text (lines of later sections count too), fills
// title_classes, title_class_count and title_patterns, and checks them.
// A configuration without a first class that has a pattern, or with an
// empty rule text, is refused: the result is the text for standard error.
// Warnings for lines beyond the tables are written as they are met.
[[nodiscard]] std::optional<std::string> read_title_section(SuiteSettings& settings, TextReader& reader);

}  // namespace veldmor
