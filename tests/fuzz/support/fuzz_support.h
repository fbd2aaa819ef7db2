// Shared parts of the fuzz targets: a scratch directory, and standard input
// fed from a byte string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veldmor::fuzz {

// A fresh directory for this process, removed when the process ends.
const std::string& scratch_dir();
std::string scratch_path(std::string_view name);

// Writes the bytes to the file (created or truncated); aborts on failure,
// since a target that cannot set up its input proves nothing.
void put_file(const std::string& path, std::string_view bytes);
std::string get_file(const std::string& path);

// Makes standard input read exactly these bytes, then its end.
void feed_stdin(std::string_view bytes);

// Sets or removes an environment variable (aborts on failure).
void set_env(const char* name, const std::string& value);

// Fails the run (abort, so libFuzzer records the input) when `ok` is false.
void check(bool ok, const char* what);

}  // namespace veldmor::fuzz
