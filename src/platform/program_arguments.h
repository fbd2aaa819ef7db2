// The program's command-line arguments as Shift-JIS bytes, the program's
// name left out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldmor {

// On POSIX the bytes of argv; on Windows the wide command line converted to
// CP932. None (after a message on standard error that begins with
// `program`, the program's name) when an argument has no CP932 form.
std::optional<std::vector<std::string>> program_arguments(int argc, char** argv, std::string_view program);

// Wild cards reach the program as typed, for it to expand: on Windows,
// where cmd.exe passes them on as DOS did. False on POSIX, where the shell
// has expanded them and a '*' that arrives is part of a name.
bool arguments_keep_wild_cards();

}  // namespace veldmor
