// The driver's console texts, as Shift-JIS bytes.
#pragma once

#include <string>
#include <string_view>

namespace veldmor {

// Both lines of the title, each with its line end.
extern const std::string_view title_text;
// The two usage texts, each with its line end.
extern const std::string_view usage_text;
// Without the program's prefix and line end (see program_message).
extern const std::string_view installation_missing_text;
extern const std::string_view reading_config_text;

// The message for a matching file that is not a QORV index file.
std::string not_index_file_message(std::string_view name);

}  // namespace veldmor
