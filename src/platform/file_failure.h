// How the file layer says what failed: "PATH: REASON". The functions of
// dos_files.h keep the last such text for last_file_error; those of
// durable_files.h give it to their caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veldmor::file_failure {

// Sets *error, where there is one, to "PATH: REASON"; false, for the
// caller to return.
bool fail(std::string* error, std::string_view path, std::string_view reason);
// The same into last_file_error's text, which this points to.
void fail(std::string_view path, std::string_view reason);
std::string* last_failure();

// The same with errno's text as the reason, for the POSIX calls.
bool fail_errno(std::string* error, std::string_view path);
void fail_errno(std::string_view path);

// The host path of `path`; none, with the failure said as above, where its
// drive is not mapped.
std::optional<std::string> resolve(std::string_view path, std::string* error);
std::optional<std::string> resolve(std::string_view path);

}  // namespace veldmor::file_failure
