// [MES_MAX], [APPLY] and [HPATIO]: rules for particular files, matched
// against the target as typed on the command line (`target_path`).
#pragma once

#include "config/suite_settings.h"
#include "text/text_lines.h"

namespace veldmor {

// The first line whose pattern matches the target name and whose number is
// not 0 sets `message_max`; the section ends there.
void read_mes_max_section(SuiteSettings& settings, TextReader& reader);

// Fills `apply_table` (entry 0 from the "{RTN}" line, then one entry per
// other line, at most 15) and sets `apply_count`.
void read_apply_section(SuiteSettings& settings, TextReader& reader);

// The first line whose pattern matches the target name ends the section;
// a "P" or "H" after its '\' makes `forum_kind` Patio.
void read_hpatio_section(SuiteSettings& settings, TextReader& reader);

}  // namespace veldmor
