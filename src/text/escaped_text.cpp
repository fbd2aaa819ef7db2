/*
 * Goes through the bytes once, settling double-byte characters before the single-byte tests.
 */
#include "text/escaped_text.h"

#include "text/sjis.h"

namespace veldmor {

namespace {

std::string hex_escape(unsigned char b) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  return std::string{'\\', 'x', digits[b >> 4], digits[b & 0x0F]};
}

}  // namespace

std::string escape_listing_field(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    auto b = static_cast<unsigned char>(c);
    // This must come before the switch: in 0x95 0x5C the second byte would otherwise be doubled as
    // a backslash. A lead byte without a valid second byte is escaped alone and the next byte is
    // read afresh, so 0x95 0x0A gives \x95\n.
    if (is_sjis_lead_byte(c)) {
      if (i + 1 < bytes.size() && is_sjis_trail_byte(bytes[i + 1])) {
        out += c;
        out += bytes[++i];
      } else {
        out += hex_escape(b);
      }
      continue;
    }
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          out += hex_escape(b);
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace veldmor
