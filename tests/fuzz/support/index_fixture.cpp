/*
 * Builds two matching inputs in memory, an index file and a signboard listing, both for forum
 * FGAMEA; the header's room 3 is among the listed rooms 1 to 4.
 */
#include "support/index_fixture.h"

#include "index/index_header.h"
#include "index/signboard_texts.h"

namespace veldmor::fuzz {

std::string fixture_index_file() {
  std::string h(index_header_size, '\0');
  // Each replace swaps in as many bytes as it removes, so the header keeps its size and later
  // offsets hold.
  h.replace(0, 22, "qorv index file ver1.9");
  h[10 + 30] = '\x7F';  // data of the leading area that must come back unchanged
  h[room_number_offset] = 3;
  h.replace(forum_name_offset, 6, "FGAMEA");
  h.replace(room_title_offset, 9, "old title");
  h[index_header_size - 1] = '\x55';  // the title field's last byte
  return h + std::string("\x01\x02 index entries behind the header \xFF", 36);
}

std::string fixture_signboard_file() {
  std::string rooms;
  for (int n = 1; n <= 4; ++n) {
    std::string line = "  " + std::to_string(n) + "  12 (  0)";
    // Blanks pad the 13 characters so far, so the title starts at offset 28.
    line.resize(28, ' ');
    rooms += line + "Room title number " + std::to_string(n) + "\r\n";
  }
  return "FGAMEA signboard\r\n" + std::string(signboard_column_header) + ")\r\n" + rooms;
}

}  // namespace veldmor::fuzz
