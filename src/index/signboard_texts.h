// Texts of the signboard file reader, Shift-JIS bytes.
#pragma once

#include <string>
#include <string_view>

namespace veldmor {

// The first 16 bytes of the column header line above the room lines.
extern const std::string_view signboard_column_header;

std::string signboard_missing_text(std::string_view path);
std::string signboard_title_taken_text(std::string_view title);

}  // namespace veldmor
