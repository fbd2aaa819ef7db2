// The -lh5- compressor: LZSS over an 8 KB window (a binary tree of the
// window's positions, a parse priced by the codes of the input before), coded
// in blocks with static Huffman tables whose code lengths are limited to 16
// bits.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace veldmor {

// Gives the next piece of input in `piece` (empty at the end); false on a
// read error, which stops the encoder.
using Lh5Input = std::function<bool(std::string& piece)>;
// Takes the next piece of packed data; false stops the encoder.
using Lh5Output = std::function<bool(std::string_view piece)>;

// Packs everything `input` gives, as a stream: memory holds the window, a
// segment of input and one block's codes, whatever the input's size. False
// when `input` or `output` said stop.
bool encode_lh5_stream(const Lh5Input& input, const Lh5Output& output);

// The -lh5- data of `data` (empty for empty input). Whether it is smaller
// than the data is the caller's question.
std::string encode_lh5(std::string_view data);

}  // namespace veldmor
