// File-name patterns of QORV.CFG ("*" and "?"), matched against a target
// name of at most 12 characters ("F1.IDX", "README.").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace veldmor {

constexpr std::size_t star_text_slots = 3;
constexpr std::size_t star_text_limit = 12;  // a target name's length
constexpr std::size_t any_chars_slots = 13;

// What the wild cards of a pattern took from the name, upper-cased.
struct PatternMatch {
  // Text taken by the first three '*'; a fourth and later '*' record nothing.
  std::array<std::string, star_text_slots> star_text{};
  std::uint16_t star_count = 0;  // '*' in the pattern; written on success only
  // Character taken by each '?', up to 13 of them.
  std::array<char, any_chars_slots> any_chars{};
  std::uint16_t any_count = 0;  // '?' in the pattern; written on success only
};

// 1 when `name` matches `pattern`, else 0. ASCII letters compare without
// regard to case; '*' takes the name up to the first occurrence of the
// pattern character after it, with no second try.
int match_file_pattern(std::string_view name, std::string_view pattern, PatternMatch& match);

// The name the section patterns are matched against: file name (at most 8)
// and extension with its dot (at most 4, "." when there is none) of the
// target path; drive and directory take no part.
std::string build_target_name(std::string_view target_path);

}  // namespace veldmor
