// QORV.CFG: finding its sections and handing each to its reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/suite_settings.h"
#include "text/text_lines.h"

namespace veldmor {

// Section numbers of QORV.CFG.
enum ConfigSection : int {
  section_none = 0,
  section_option = 1,
  section_fkeybind = 2,
  section_keybind = 3,
  section_title = 4,
  section_colors = 5,
  section_apply = 6,
  section_log_dependence = 7,
  section_mes_max = 8,
  section_hpatio = 9,
};

// Line pieces: the section finder reads at most 159 bytes at a time, the
// section readers at most 99.
constexpr std::size_t finder_line_limit = 159;
constexpr std::size_t reader_line_limit = 99;

// QORV.CFG as the loader read it, and what [MES_MAX], [APPLY] and [HPATIO]
// start from, so that those rules can be matched again against another
// target as typed.
struct LoadedConfig {
  std::string text;  // CR dropped, ended at Ctrl-Z
  std::uint16_t message_max = 0;  // as [OPTION] left it
  ForumKind forum_kind = ForumKind::Forum;
};

// Reads QORV.CFG (the path, or "QORV.CFG" in the current directory) and runs
// the section readers in the order OPTION, KEYBIND, MES_MAX, APPLY, HPATIO,
// TITLE; the rule sections match settings.target_path. Nothing when the
// configuration is accepted; otherwise the text that refuses it (a missing
// file, or the [TITLE] check), for standard error, after which the run ends
// with exit code 1. `kept`, when given, receives what match_target_rules
// needs.
[[nodiscard]] std::optional<std::string> load_suite_config(SuiteSettings& settings,
                                                           const std::optional<std::string>& path,
                                                           LoadedConfig* kept = nullptr);

// The same over a text already read (CR dropped, ended at Ctrl-Z).
[[nodiscard]] std::optional<std::string> load_suite_config_text(SuiteSettings& settings, std::string_view text,
                                                                LoadedConfig* kept = nullptr);

// Makes `target` (as typed) the target and gives it what [MES_MAX], [APPLY]
// and [HPATIO] give it: `message_max`, the [APPLY] table and `forum_kind`
// as if the configuration had been loaded with this target, whatever an
// earlier target or file left in them.
void match_target_rules(SuiteSettings& settings, const LoadedConfig& config, std::string_view target);

// Moves the reader to the line after the first header of that number and
// returns 1, or returns 0 at the end of the text. Every search starts at the
// beginning.
int find_config_section(TextReader& reader, int number);

}  // namespace veldmor
