/*
 * Takes the command line from Windows as UTF-16 instead of using the argc and argv passed in,
 * splits it, and converts each argument after the program name to CP932. One argument that cannot
 * be converted voids the whole result.
 */
#include "platform/program_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/console.h"
#include "platform/console_codeset.h"
#include "platform/wide_text.h"

namespace veldmor {

std::optional<std::vector<std::string>> program_arguments(int, char**, std::string_view program,
                                                          ArgumentForm form) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    console_err(std::string(program) + ": cannot read the command line\n");
    return std::nullopt;
  }
  std::vector<std::string> out;
  // A flag ends the loop instead of a return, so the array is freed either way.
  bool ok = true;
  for (int i = 1; i < count && ok; ++i) {
    auto arg = form == ArgumentForm::Typed ? wide_to_cp932_typed(wide[i]) : wide_to_cp932(wide[i]);
    if (!arg) {
      console_err(unconvertible_argument_message(program, static_cast<std::size_t>(i)));
      ok = false;
    } else {
      out.push_back(std::move(*arg));
    }
  }
  ::LocalFree(wide);
  if (!ok) return std::nullopt;
  return out;
}

bool arguments_keep_wild_cards() { return true; }

}  // namespace veldmor
