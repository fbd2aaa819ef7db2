// The -lh5- compressor: LZSS over an 8 KB window (hash chains over the whole
// window, lazy matching), coded in blocks with static Huffman tables whose
// code lengths are limited to 16 bits.
#pragma once

#include <string>
#include <string_view>

namespace veldmor {

// The -lh5- data of `data` (empty for empty input). Whether it is smaller
// than the data is the caller's question.
std::string encode_lh5(std::string_view data);

}  // namespace veldmor
