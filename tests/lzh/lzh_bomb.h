// Archives built to hurt: a tiny archive whose one member decodes to a huge
// run of zero bytes, or whose header declares another size than its data.
#pragma once

#include <cstdint>
#include <string>

namespace veldmor::test {

// A level 1 archive of one -lh5- member named `name` whose data decodes to
// `size` zero bytes (size - 1 a multiple of 256) in a few hundred bytes;
// its header declares `declared` bytes (by default `size`).
std::string zero_bomb_archive(std::uint64_t size, const std::string& name = "QORVIND.$$$");
std::string zero_bomb_archive(std::uint64_t size, std::uint64_t declared, const std::string& name);

}  // namespace veldmor::test
