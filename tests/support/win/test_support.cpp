// Scratch directories and running programs on Windows (under wine in the
// test command).
#include "support/test_support.h"

#include <windows.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/command_line_quoting.h"
#include "platform/environment.h"
#include "platform/wide_text.h"
#include "text/sjis.h"

namespace veldmor::test {

namespace {

// Windows calls here take wide text; a text that is not CP932 throws instead of naming some other
// file.
std::wstring wide_or_throw(const std::string& text) {
  auto wide = cp932_to_wide(text);
  if (!wide) throw std::runtime_error("not CP932: " + text);
  return *wide;
}

// Environment names are compared without regard to ASCII case.
std::wstring upper(std::wstring_view name) {
  std::wstring out(name);
  for (wchar_t& c : out) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return out;
}

// Plain handles without a destructor: run_program closes each end itself, at the moment the other
// side must see it closed.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// A pipe whose one end (`child_reads` says which) the child inherits.
Pipe make_pipe(bool child_reads) {
  // Both ends are created inheritable, then the parent's end is taken out again. If the child
  // inherited that one too, it would hold its own pipe open.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  Pipe p;
  if (!::CreatePipe(&p.read, &p.write, &sa, 0)) throw std::runtime_error("CreatePipe failed");
  ::SetHandleInformation(child_reads ? p.write : p.read, HANDLE_FLAG_INHERIT, 0);
  return p;
}

void read_all(HANDLE h, std::string& into) {
  std::string buffer(65536, '\0');
  DWORD got = 0;
  // ReadFile fails once the last write handle is closed and the pipe is empty, which is the normal
  // end here.
  while (::ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
    into.append(buffer.data(), got);
  }
}

}  // namespace

const char path_list_separator = ';';

TempDir::TempDir() {
  std::random_device random;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("veldmor-test-" + std::to_string(random()));
    std::error_code ec;
    // False when the name is already taken, so an existing directory is not used; another random
    // number is tried, up to 100 times.
    if (std::filesystem::create_directory(candidate, ec)) {
      path = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

// Through the layer, which reads a variable again only after such a change.
void set_env(const std::string& name, const std::optional<std::string>& value) {
  // Only a failure to set a value throws; a failure to unset is let pass.
  if (!set_environment(name, value) && value) throw std::runtime_error("cannot set " + name);
}

std::optional<std::string> get_env(const std::string& name) { return get_environment(name); }

PathInFront::PathInFront(const std::vector<std::string>& dirs) : saved(get_env("PATH")) {
  std::string path;
  for (const std::string& dir : dirs) path += dir + ";";
  // An unset PATH adds nothing here. The destructor hands the saved state back, so nested objects
  // must go in reverse order.
  set_env("PATH", path + saved.value_or(""));
}

PathInFront::~PathInFront() { set_env("PATH", saved); }

std::filesystem::path fs_path(const std::string& path) { return std::filesystem::path(wide_or_throw(path)); }

std::string path_bytes(const std::filesystem::path& path) {
  auto bytes = wide_to_cp932(path.generic_wstring());
  if (!bytes) throw std::runtime_error("a path without a Shift-JIS form");
  return *bytes;
}

std::string host_separators(std::string path) {
  for (char& c : path) {
    // Going byte by byte is right for Shift-JIS: the second byte of a character is 0x40 or above,
    // so it cannot be '/' (0x2F).
    if (c == '/') c = '\\';
  }
  return path;
}

namespace {

bool set_read_only(const std::string& path, bool read_only) {
  std::wstring wide = wide_or_throw(path);
  DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  attributes = read_only ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  // A file whose only attribute was read-only would be left with 0; FILE_ATTRIBUTE_NORMAL is the
  // value that stands for no attributes.
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileAttributesW(wide.c_str(), attributes) != 0;
}

}  // namespace

bool make_read_only(const std::string& path) { return set_read_only(path, true); }

bool make_writable(const std::string& path) { return set_read_only(path, false); }

bool is_read_only(const std::string& path) {
  DWORD attributes = ::GetFileAttributesW(wide_or_throw(path).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing file would pass
  // as read-only.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool set_local_file_time(const std::string& path, int year, int month, int day, int hour, int minute,
                         int second) {
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(year);
  local.wMonth = static_cast<WORD>(month);
  local.wDay = static_cast<WORD>(day);
  local.wHour = static_cast<WORD>(hour);
  local.wMinute = static_cast<WORD>(minute);
  local.wSecond = static_cast<WORD>(second);
  SYSTEMTIME utc{};
  FILETIME when{};
  // The null time zone means the system's current one. Impossible dates, such as month 13, fail
  // here and give false.
  if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !::SystemTimeToFileTime(&utc, &when)) return false;
  // Asks only for the right to change attributes and shares everything, so that other open handles
  // get in the way as little as possible.
  HANDLE h = ::CreateFileW(wide_or_throw(path).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // The creation time is left alone; last access and last write are both set.
  bool set = ::SetFileTime(h, nullptr, &when, &when) != 0;
  ::CloseHandle(h);
  return set;
}

std::string find_on_path(const std::string& name) {
  std::string entries = get_env("PATH").value_or("");
  std::size_t start = 0;
  // `<=` lets an empty last entry count: an empty PATH is searched as one empty entry, the current
  // directory.
  while (start <= entries.size()) {
    std::size_t end = entries.find(';', start);
    if (end == std::string::npos) end = entries.size();
    std::string dir = entries.substr(start, end - start);
    start = end + 1;
    // Both endings are tried in one directory before the next, so an earlier directory wins even
    // with only the .exe.
    for (const char* ending : {"", ".exe"}) {
      std::string candidate = (dir.empty() ? "." : dir) + "\\" + name + ending;
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
  }
  return {};
}

// Starts the program with its three standard handles redirected, then serves each pipe from a
// thread of its own while this thread waits for the process. `program` is passed as the file to
// start and again, quoted, as the first word of the command line.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  // The environment: names are case-insensitive on Windows.
  std::map<std::wstring, std::wstring> env;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1) {
      std::wstring entry(e);
      // The search begins at 1 because Windows keeps entries whose name itself begins with '=',
      // such as "=C:=C:\dir".
      std::size_t eq = entry.find(L'=', 1);
      if (eq == std::wstring::npos) continue;
      // The key is in capitals, but the entry keeps its own spelling: "Path=x" is stored under
      // PATH, where a later "PATH=y" replaces it.
      env[upper(std::wstring_view(entry).substr(0, eq))] = entry;
    }
    ::FreeEnvironmentStringsW(block);
  }
  auto set = [&env](const std::string& name, const std::optional<std::string>& value) {
    std::wstring key = upper(wide_or_throw(name));
    if (value) env[key] = wide_or_throw(name + "=" + *value); else env.erase(key);
  };
  // Outputs are compared as Shift-JIS bytes unless a test asks otherwise.
  set("VELDMOR_CONSOLE", "sjis");
  for (const auto& [name, value] : options.env) set(name, value);
  std::wstring block;
  // Each entry ends in a NUL and one more ends the block. The map gives the order sorted by name
  // that Windows expects.
  for (const auto& [key, entry] : env) block += entry + L'\0';
  block += L'\0';

  std::wstring command_line = quote_argument(wide_or_throw(program));
  for (const std::string& arg : args) command_line += L" " + quote_argument(wide_or_throw(arg));

  Pipe in = make_pipe(true), out = make_pipe(false), err = make_pipe(false);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  // Opened as inheritable, as it becomes the child's standard input when no input is given.
  HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = options.input ? in.read : nul;
  startup.hStdOutput = out.write;
  startup.hStdError = err.write;
  std::wstring cwd = options.cwd.empty() ? std::wstring() : wide_or_throw(options.cwd);
  PROCESS_INFORMATION process{};
  // A loaded wine now and then fails a start that works when tried again
  // (three tries in all).
  BOOL started = FALSE;
  DWORD start_error = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) ::Sleep(200);
    // CreateProcessW may write into the command line, hence data() of a string that is not const.
    // TRUE passes the inheritable handles on.
    started = ::CreateProcessW(wide_or_throw(program).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                               CREATE_UNICODE_ENVIRONMENT, block.data(), cwd.empty() ? nullptr : cwd.c_str(),
                               &startup, &process);
    start_error = started ? 0 : ::GetLastError();
  }
  ::CloseHandle(in.read);
  ::CloseHandle(out.write);
  ::CloseHandle(err.write);
  ::CloseHandle(nul);
  RunResult result;
  if (!started) {
    ::CloseHandle(in.write);
    ::CloseHandle(out.read);
    ::CloseHandle(err.read);
    // A failed start does not throw: the test gets exit_code -1 and the reason in `err`.
    result.err = "cannot start " + program + ": error " + std::to_string(start_error);
    return result;
  }
  ::CloseHandle(process.hThread);
  std::string input = options.input.value_or("");
  // Input has its own thread, because a child blocked on a full output pipe may stop reading. The
  // thread ends when all is written or the child's end is gone, and closing the handle then marks
  // the end of input.
  std::thread writer([&] {
    std::size_t done = 0;
    DWORD wrote = 0;
    while (done < input.size() &&
           ::WriteFile(in.write, input.data() + done, static_cast<DWORD>(input.size() - done), &wrote, nullptr)) {
      done += wrote;
    }
    ::CloseHandle(in.write);
  });
  // A reader ends only when no write handle of its pipe is left, which is why the parent's copies
  // of the child's ends were closed before.
  std::thread out_reader([&] { read_all(out.read, result.out); });
  std::thread err_reader([&] { read_all(err.read, result.err); });
  // The limit is in milliseconds, 30 seconds being 30000. A program stopped at the limit reports
  // exit code 255.
  if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.timeout_seconds) * 1000) !=
      WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 255);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  // The threads use `input`, `result` and the pipe handles by reference, so they must end before
  // the handles are closed and the result is returned.
  writer.join();
  out_reader.join();
  err_reader.join();
  ::CloseHandle(out.read);
  ::CloseHandle(err.read);
  DWORD code = 0;
  result.exit_code = ::GetExitCodeProcess(process.hProcess, &code) ? static_cast<int>(code) : -1;
  ::CloseHandle(process.hProcess);
  return result;
}

}  // namespace veldmor::test
