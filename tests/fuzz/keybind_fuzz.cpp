// [KEYBIND]: the section reader over a fuzzed body, then the key-name
// parser on every line of it, against the tables the reader filled (they
// decide which control keys are prefix keys).
#include <string>

#include "config/keybind_section.h"
#include "support/fuzz_support.h"
#include "text/text_lines.h"

using namespace veldmor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  SuiteSettings settings;
  TextReader reader{text, 0};
  read_keybind_section(settings, reader);
  fuzz::check(reader.pos <= text.size(), "reader stays inside the text");
  for (const auto& list : settings.two_stroke_lists) fuzz::check(list.count <= 50, "two-stroke list count");

  TextReader lines{text, 0};
  std::string line;
  while (read_text_line(lines, 99, line)) {
    std::uint16_t code = parse_key_name(line, settings);
    if ((code & key_code_invalid) == 0 && (code & 0xFF00) == 0) {
      fuzz::check(code <= 0x7F, "plain key code is ASCII");
    }
  }
  return 0;
}
