// Inputs and archives for the LZH tests: Shift-JIS-like text, index-like
// bytes, random bytes, and archives written by jlha.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace veldmor::test {

// Text of Japanese words in Shift-JIS with ASCII and line ends, as a forum
// log holds: many repeated words, some numbers.
std::string sjis_text(std::size_t size, std::uint32_t seed = 1);

// An index file's shape: a 110-byte header, then 12-byte records of
// growing numbers and offsets.
std::string index_like(std::size_t records);

std::string random_bytes(std::size_t size, std::uint32_t seed = 7);

// Runs jlha with `command` (e.g. "a1", "ao7") in `dir` over the
// files named, which are written there first; returns the archive's bytes.
// An empty result means jlha failed (the reason goes to the test log).
struct NamedBytes {
  std::string name;
  std::string bytes;
};
std::string jlha_archive(const std::string& dir, const std::string& command, const std::vector<NamedBytes>& files);

// A member at header level 3, which no archiver of ours writes: stored
// (-lh0-), MS-DOS, its name in an extended header whose sizes take four
// bytes.
std::string level3_member(const std::string& name, const std::string& data);

// The path of jlha and of lhasa (the independent readers).
std::string jlha_program();
std::string lhasa_program();

}  // namespace veldmor::test
