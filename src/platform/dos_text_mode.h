// Reading a file as text, as DOS does: every CR is dropped, a Ctrl-Z byte
// ends the text.
#pragma once

#include <string>

namespace veldmor {

void to_text_mode(std::string& raw);

}  // namespace veldmor
