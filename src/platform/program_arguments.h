// The program's command-line arguments as Shift-JIS bytes, the program's
// name left out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldmor {

// How the arguments are meant.
enum class ArgumentForm {
  // Typed by the user (veldmor's targets): converted as a typed line is, on
  // POSIX from the console's codeset (console.h), on Windows from the wide
  // command line with the console's table; the same characters give the
  // same bytes on both hosts.
  Typed,
  // Host paths and words as another program gives them (veldmor-lzh): on
  // POSIX the bytes of argv, on Windows the wide command line converted to
  // CP932 strictly.
  HostNames,
};

// None (after a message on standard error that begins with `program`, the
// program's name, and names the argument by its number) when an argument
// has no CP932 form.
std::optional<std::vector<std::string>> program_arguments(int argc, char** argv, std::string_view program,
                                                          ArgumentForm form);

// Wild cards reach the program as typed, for it to expand: on Windows,
// where cmd.exe passes them on as DOS did. False on POSIX, where the shell
// has expanded them and a '*' that arrives is part of a name.
bool arguments_keep_wild_cards();

}  // namespace veldmor
