// A fixed index file and signboard file for the targets that drive the
// editor: header bytes with the magic, and the listing of forum ABCD_.
#pragma once

#include <string>

namespace veldmor::fuzz {

// 110 header bytes (forum FGAMEA, room 3, a title) and data behind them.
std::string fixture_index_file();

// A signboard file: lines before the column header, then rooms 1 to 4.
std::string fixture_signboard_file();

}  // namespace veldmor::fuzz
