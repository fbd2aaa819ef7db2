// Helpers for the tests: scratch directories, files, and running a program
// with given arguments, environment, directory and standard input.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veldmor::test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;  // no trailing '/'
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void write_bytes(const std::string& path, const std::string& bytes);
// Writes the file and drops the layer's cached directory listings, as the
// layer must learn of a file written behind its back.
void write_bytes_behind_layer(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);
bool file_exists(const std::string& path);
void make_dir(const std::string& path);

struct RunResult {
  int exit_code = -1;  // -1 when killed by a signal
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;                                       // empty: the test's own
  // Set (value) or unset (nullopt) on top of the test's environment, in
  // which VELDMOR_CONSOLE is "sjis" unless set or unset here.
  std::map<std::string, std::optional<std::string>> env;
  std::optional<std::string> input;                      // standard input; none: closed (/dev/null)
  int timeout_seconds = 30;
};

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// The test process's own environment: set (value) or unset (nullopt), and
// read back, by the same means the program reads it.
void set_env(const std::string& name, const std::optional<std::string>& value);
std::optional<std::string> get_env(const std::string& name);

// PATH of the test process with `dirs` (':'-separated) in front, put back
// when it goes (POSIX).
struct PathInFront {
  explicit PathInFront(const std::string& dirs);
  ~PathInFront();
  PathInFront(const PathInFront&) = delete;
  PathInFront& operator=(const PathInFront&) = delete;
  std::optional<std::string> saved;
};

// What separates the entries of PATH: ':' on POSIX, ';' on Windows.
extern const char path_list_separator;

// The first executable of that name along PATH, or empty.
std::string find_on_path(const std::string& name);

// The program under test.
inline std::string veldmor_binary() { return VELDMOR_BINARY; }

// Bytes written as hex ("8F 43 90 B3"), for comparing texts byte for byte.
std::string from_hex(const std::string& hex);

}  // namespace veldmor::test
