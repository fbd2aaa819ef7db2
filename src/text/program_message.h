// The program's own messages, which begin with its name.
#pragma once

#include <string>
#include <string_view>

namespace veldmor {

// "veldmor: ", the text and a line end.
std::string program_message(std::string_view text);

}  // namespace veldmor
