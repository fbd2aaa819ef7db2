// The [OPTION] section of QORV.CFG: one option per line, keyed by its first
// one to three characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "config/suite_settings.h"
#include "text/text_lines.h"

namespace veldmor {

// Reads the section body from the line after the [OPTION] header up to the
// next header or the end of the text, filling the [OPTION] fields.
void read_option_section(SuiteSettings& settings, TextReader& reader);

// The value word of `line` that starts at byte `pos`: leading white space
// passed over, then everything up to white space, ';' or the line end, with
// %NAME% replaced by the environment variable (nothing when it is unset).
// Double-byte characters are copied whole.
void read_config_value(std::string_view line, std::size_t pos, std::string& value);

// An "x1" to "x6" line from its column 2 (the entry digit) on: fills that
// entry of option_x and sets option_x_marked when the name ends at a '\'.
void read_option_x_entry(SuiteSettings& settings, std::string_view entry);

}  // namespace veldmor
