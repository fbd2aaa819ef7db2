// Bytes shown where a control byte would break a line or act on the
// terminal: file names and fields of listings and messages.
#pragma once

#include <string>
#include <string_view>

namespace veldmor {

// The bytes with every byte that could break the line or the fields
// written as an escape: tab \t, line feed \n, carriage return \r, backslash
// \\, any other control byte and the first byte of a double-byte character
// that has no second byte \xHH. Double-byte characters stay whole, also
// those whose second byte is 0x5C.
std::string escape_listing_field(std::string_view bytes);

}  // namespace veldmor
