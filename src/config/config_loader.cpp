#include "config/config_loader.h"

#include <array>
#include <string_view>

#include "config/file_rule_sections.h"
#include "config/keybind_section.h"
#include "config/option_section.h"
#include "config/title_section.h"
#include "platform/dos_files.h"
#include "text/sjis.h"

namespace veldmor {
namespace {

// At most this many bytes of a header's name are taken; no name of the
// table is that long, so a name cut there matches nothing.
constexpr std::size_t section_name_limit = 18;

struct SectionName {
  std::string_view name;
  int number;
};

constexpr std::array<SectionName, 9> section_names{{
    {"OPTION", section_option},
    {"FKEYBIND", section_fkeybind},
    {"KEYBIND", section_keybind},
    {"TITLE", section_title},
    {"COLORS", section_colors},
    {"APPLY", section_apply},
    {"LOG-DEPENDENCE", section_log_dependence},
    {"MES_MAX", section_mes_max},
    {"HPATIO", section_hpatio},
}};

// The number of a header line (its first byte is '['): the name up to the
// first ']', upper-cased, compared whole. Without a ']' the name runs to the
// end of the line piece, its line end included, so it matches nothing unless
// it stands at the very end of the file.
int header_number(std::string_view line) {
  std::string name;
  for (std::size_t i = 1; i < line.size() && name.size() < section_name_limit; ++i) {
    if (line[i] == ']') break;
    name += ascii_upper(line[i]);
  }
  for (const auto& entry : section_names) {
    if (entry.name == name) return entry.number;
  }
  return section_none;
}

}  // namespace

int find_config_section(TextReader& reader, int number) {
  rewind_text(reader);
  std::string line;
  while (read_text_line(reader, finder_line_limit, line)) {
    if (!line.empty() && line.front() == '[' && header_number(line) == number) return 1;
  }
  return 0;
}

namespace {

// [MES_MAX], [APPLY] and [HPATIO], matched against settings.target_path.
void read_target_rule_sections(SuiteSettings& settings, TextReader& reader) {
  if (find_config_section(reader, section_mes_max)) read_mes_max_section(settings, reader);
  if (find_config_section(reader, section_apply)) read_apply_section(settings, reader);
  if (find_config_section(reader, section_hpatio)) read_hpatio_section(settings, reader);
}

}  // namespace

std::optional<std::string> load_suite_config_text(SuiteSettings& settings, std::string_view text,
                                                  LoadedConfig* kept) {
  TextReader reader{text};
  if (find_config_section(reader, section_option)) read_option_section(settings, reader);
  if (find_config_section(reader, section_keybind)) read_keybind_section(settings, reader);
  if (kept != nullptr) *kept = LoadedConfig{std::string(text), settings.message_max, settings.forum_kind};
  read_target_rule_sections(settings, reader);
  if (find_config_section(reader, section_title)) return read_title_section(settings, reader);
  return std::nullopt;
}

std::optional<std::string> load_suite_config(SuiteSettings& settings, const std::optional<std::string>& path,
                                             LoadedConfig* kept) {
  std::optional<std::string> text = read_text_file(path.value_or("QORV.CFG"));
  // The message names QORV.CFG whatever the path, with no line end.
  if (!text) return std::string("Can't find QORV.CFG");
  return load_suite_config_text(settings, *text, kept);
}

void match_target_rules(SuiteSettings& settings, const LoadedConfig& config, std::string_view target) {
  settings.target_path = std::string(target);
  settings.message_max = config.message_max;
  settings.forum_kind = config.forum_kind;
  // The [APPLY] reader fills its table over the zero state.
  settings.apply_table = {};
  settings.apply_count = 0;
  TextReader reader{config.text};
  read_target_rule_sections(settings, reader);
}

}  // namespace veldmor
