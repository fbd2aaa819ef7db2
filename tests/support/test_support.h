// Helpers for the tests: scratch directories, files, and running a program
// with given arguments, environment, directory and standard input.
#pragma once

#include <filesystem>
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

// A path of the tests (bytes; Shift-JIS on Windows, whatever the system's
// code page) as the standard library names the file.
std::filesystem::path fs_path(const std::string& path);
// And back, with '/' between the parts.
std::string path_bytes(const std::filesystem::path& path);

void write_bytes(const std::string& path, const std::string& bytes);
// Writes the file and drops the layer's cached directory listings, as the
// layer must learn of a file written behind its back.
void write_bytes_behind_layer(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);
bool file_exists(const std::string& path);
void make_dir(const std::string& path);

struct RunResult {
  int exit_code = -1;  // -1 when killed by a signal
  int end_signal = 0;  // POSIX: the signal that ended it; otherwise 0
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

// PATH of the test process with `dirs` in front (in this order, joined by
// the host's list separator), put back when it goes.
struct PathInFront {
  explicit PathInFront(const std::vector<std::string>& dirs);
  explicit PathInFront(const std::string& dir) : PathInFront(std::vector<std::string>{dir}) {}
  ~PathInFront();
  PathInFront(const PathInFront&) = delete;
  PathInFront& operator=(const PathInFront&) = delete;
  std::optional<std::string> saved;
};

// What separates the entries of PATH: ':' on POSIX, ';' on Windows.
extern const char path_list_separator;

// The first executable of that name along PATH, or empty.
std::string find_on_path(const std::string& name);

// A path as the host writes it: on Windows with a backslash for every '/', on
// POSIX as it is (where a backslash is a byte of a name).
std::string host_separators(std::string path);

// Makes a file read-only (POSIX: no write bit for anyone; Windows: the
// read-only attribute) or writable again. False when that failed.
bool make_read_only(const std::string& path);
bool make_writable(const std::string& path);
// Whether a file is read-only in the sense of make_read_only.
bool is_read_only(const std::string& path);

// Sets a file's time of last change to a local date and time, as touch -d
// does. False when that failed.
bool set_local_file_time(const std::string& path, int year, int month, int day, int hour, int minute,
                         int second);

// The program under test.
inline std::string veldmor_binary() { return VELDMOR_BINARY; }

// Runs the project's archiver veldmor-lzh in `cwd` (empty: the test's own).
inline RunResult run_lzh(const std::vector<std::string>& args, const std::string& cwd = "",
                         const std::map<std::string, std::optional<std::string>>& env = {}) {
  RunOptions options;
  options.cwd = cwd;
  options.env = env;
  return run_program(VELDMOR_LZH_BINARY, args, options);
}

// `text` written `times` times over.
inline std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Puts a copy of the tests' fake archiver (support/fake_archiver.cpp) at
// `path` (path.exe on Windows), doing `steps`. Returns the program's path.
std::string write_fake_archiver(const std::string& path, const std::string& steps);

// Whether a run was stopped at once from outside (SIGKILL on POSIX,
// TerminateProcess with the fault hook's status 137 on Windows) rather than
// ending by itself.
bool stopped_at_once(const RunResult& r);

// Bytes written as hex ("8F 43 90 B3"), for comparing texts byte for byte.
std::string from_hex(const std::string& hex);

}  // namespace veldmor::test
