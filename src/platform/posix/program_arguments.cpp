/*
 * Builds the argument list from argv without the program's name; typed arguments are converted to
 * Shift-JIS one by one, and the first that fails ends the call with a message.
 */
#include "platform/program_arguments.h"

#include "platform/console.h"
#include "platform/console_codeset.h"

namespace veldmor {

std::optional<std::vector<std::string>> program_arguments(int argc, char** argv, std::string_view program,
                                                          ArgumentForm form) {
  // With argc 0 there is no name to skip, and the range is empty.
  std::vector<std::string> out(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (form == ArgumentForm::HostNames) return out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto sjis = typed_argument_to_sjis(out[i]);
    if (!sjis) {
      console_err(unconvertible_argument_message(program, i + 1));
      return std::nullopt;
    }
    out[i] = std::move(*sjis);
  }
  return out;
}

bool arguments_keep_wild_cards() { return false; }

}  // namespace veldmor
