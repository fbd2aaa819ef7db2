// An archiver of the tests' own, built for both hosts: a copy of this
// program named NAME (NAME.exe on Windows) does what the file NAME.steps
// beside it says, one step a line, with $1..$9 standing for its arguments
// (also inside a word: "$2QORVIND.$$$" is the second argument followed by
// QORVIND.$$$). A line "?N=TEXT step" runs only when argument N is TEXT,
// "?N*TEXT step" only when it ends with TEXT, "?+NAME step" only when the
// environment variable NAME is set and not empty. The steps:
//   sleep MS                 waits that long
//   exit CODE                ends with that status
//   quiet                    standard output and error go to the null device
//   ignore-term              SIGTERM is ignored (POSIX; nothing on Windows)
//   kill-parent              ends the program that started this one at once
//   wait-for PATH TENTHS     waits until PATH exists, TENTHS tenths of a second at most
//   write PATH TEXT...       writes the words of TEXT, one space between them, to PATH
//   remove PATH              removes a file
//   read-only PATH           makes a file read-only (no write bits; the read-only attribute)
//   copy SRC DST             copies a file's bytes
//   copy-skip N SRC DST      the same without SRC's first N bytes
//   copy-head N SRC DST      the same, SRC's first N bytes alone
//   pack-marked SRC DST      writes "ARCHIVE\n" and SRC's bytes to .packing beside DST,
//                            then renames it over DST
//   flip PATH OFFSET         changes the byte at OFFSET (its length stays)
//   rewrite PATH             writes the file's own bytes over it (a new time, the old content)
//   run PROGRAM ARGS...      runs the program (a path) with the arguments; its failure
//                            is this step's
//   unpack-member SRC DST    writes SRC's bytes after "ARCHIVE\n", up to the other
//                            member (other_member_mark) if it holds one, to DST
//   pack-member SRC DST      pack-marked, keeping the other member of the DST there was
//   record LOG               appends every argument, one a line, to LOG
//   print TEXT...            writes the words of TEXT, one space between them, and a
//                            newline to standard output
//   cat                      copies standard input to standard output
//   count-and-hold FILE N    when VELDMOR_FAULT is set: counts this start in FILE and,
//                            when it is the Nth, waits while the starter lives (a minute at most)
// A step that fails ends the program with status 99 and a message.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line_quoting.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <tlhelp32.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

const std::string archive_mark = "ARCHIVE\n";
// What separates the index file from another member in an archive of the
// archivers' own form.
const std::string other_member_mark = "\n--other member--\n";

[[noreturn]] void fail(const std::string& what) {
  std::cerr << "fake archiver: " << what << "\n";
  std::exit(99);
}

// A path of the tests (Shift-JIS bytes) as the host names it.
fs::path host_path(const std::string& path) {
#ifdef _WIN32
  int n = ::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (n <= 0 && !path.empty()) fail("not Shift-JIS: " + path);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (n > 0) ::MultiByteToWideChar(932, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
  return fs::path(wide);
#else
  return fs::path(path);
#endif
}

std::string read_path(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string read_file(const std::string& path) {
  std::ifstream in(host_path(path), std::ios::binary);
  if (!in) fail("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes, bool append = false) {
  std::ofstream out(host_path(path), std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write " + path);
}

// Standard output as bytes: no "\r" put before a newline on Windows.
void write_out(const std::string& bytes) {
#ifdef _WIN32
  static const bool binary = _setmode(_fileno(stdout), _O_BINARY) != -1;
  if (!binary) fail("no binary standard output");
#endif
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    fail("cannot write standard output");
  }
}

void sleep_ms(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

#ifdef _WIN32
fs::path own_path() {
  std::wstring buffer(32768, L'\0');
  DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0) fail("cannot find its own path");
  buffer.resize(n);
  return fs::path(buffer);
}

DWORD parent_id() {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) fail("no process list");
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD self = ::GetCurrentProcessId(), parent = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  }
  ::CloseHandle(snapshot);
  if (parent == 0) fail("no parent process");
  return parent;
}

// The starter, opened once at the start (its id could be taken by another
// process once it has gone).
HANDLE starter() {
  static HANDLE h = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, parent_id());
  return h;
}

bool starter_lives() { return starter() != nullptr && ::WaitForSingleObject(starter(), 0) == WAIT_TIMEOUT; }

void kill_starter() {
  // The status the fault hook's stop gives.
  if (starter() == nullptr || !::TerminateProcess(starter(), 137)) fail("cannot end the starter");
  ::WaitForSingleObject(starter(), 10000);
}

void go_quiet() {
  if (!std::freopen("NUL", "w", stdout) || !std::freopen("NUL", "w", stderr)) fail("no null device");
  HANDLE nul = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
  for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE old = ::GetStdHandle(which);
    ::SetStdHandle(which, nul);
    if (old != nullptr && old != INVALID_HANDLE_VALUE) ::CloseHandle(old);
  }
}

void ignore_term() {}

int run_program(const std::vector<std::string>& words) {
  std::wstring line;
  for (const std::string& word : words) line += (line.empty() ? L"" : L" ") + veldmor::quote_argument(host_path(word).wstring());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    fail("cannot start " + words[0]);
  }
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 99;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
#else
fs::path own_path() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) fail("cannot find its own path");
  return self;
}

pid_t starter_id() {
  static pid_t id = ::getppid();
  return id;
}

bool starter_lives() { return ::getppid() == starter_id() && ::kill(starter_id(), 0) == 0; }

void kill_starter() {
  if (::kill(starter_id(), SIGKILL) != 0) fail("cannot end the starter");
}

void go_quiet() {
  int null_fd = ::open("/dev/null", O_WRONLY);
  if (null_fd < 0 || ::dup2(null_fd, 1) < 0 || ::dup2(null_fd, 2) < 0) fail("no null device");
  ::close(null_fd);
}

void ignore_term() { ::signal(SIGTERM, SIG_IGN); }

int run_program(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) fail("cannot start " + words[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) fail("cannot wait for " + words[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}
#endif

// Writes `bytes` to .packing beside `target`, then renames it over `target`.
void replace_through_temporary(const std::string& target_path, const std::string& bytes) {
  fs::path target = host_path(target_path);
  fs::path temporary = target.parent_path() / ".packing";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) fail("cannot write " + temporary.string());
  }
#ifdef _WIN32
  bool renamed = ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  bool renamed = std::rename(temporary.c_str(), target.c_str()) == 0;
#endif
  if (!renamed) fail("cannot rename over " + target_path);
}

std::string expand(const std::string& word, const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '$' && i + 1 < word.size() && word[i + 1] >= '1' && word[i + 1] <= '9') {
      std::size_t n = static_cast<std::size_t>(word[i + 1] - '0');
      if (n < args.size()) out += args[n];
      ++i;
    } else {
      out += word[i];
    }
  }
  return out;
}

bool condition_holds(const std::string& condition, const std::vector<std::string>& args) {
  // "?+NAME", "?N=TEXT" or "?N*TEXT"
  if (condition.size() > 2 && condition[1] == '+') {
    const char* value = std::getenv(condition.substr(2).c_str());
    return value != nullptr && *value != '\0';
  }
  if (condition.size() < 3 || condition[1] < '1' || condition[1] > '9') fail("bad condition " + condition);
  std::size_t n = static_cast<std::size_t>(condition[1] - '0');
  std::string arg = n < args.size() ? args[n] : std::string();
  std::string text = condition.substr(3);
  if (condition[2] == '=') return arg == text;
  if (condition[2] == '*') return arg.size() >= text.size() && arg.compare(arg.size() - text.size(), text.size(), text) == 0;
  fail("bad condition " + condition);
}

void count_and_hold(const std::string& count_file, long nth) {
  const char* fault = std::getenv("VELDMOR_FAULT");
  if (fault == nullptr || *fault == '\0') return;
  long n = 1;
  std::error_code ec;
  if (fs::exists(host_path(count_file), ec)) n = std::atol(read_file(count_file).c_str()) + 1;
  write_file(count_file, std::to_string(n) + "\n");
  for (int i = 0; n == nth && starter_lives() && i < 600; ++i) sleep_ms(100);
}

void run_step(const std::vector<std::string>& w, const std::vector<std::string>& args) {
  auto need = [&](std::size_t count) {
    if (w.size() != count + 1) fail("step " + w[0] + " takes " + std::to_string(count) + " words");
  };
  const std::string& step = w[0];
  if (step == "sleep") {
    need(1);
    sleep_ms(std::atol(w[1].c_str()));
  } else if (step == "exit") {
    need(1);
    std::fflush(nullptr);
    std::exit(std::atoi(w[1].c_str()));
  } else if (step == "quiet") {
    need(0);
    go_quiet();
  } else if (step == "ignore-term") {
    need(0);
    ignore_term();
  } else if (step == "kill-parent") {
    need(0);
    kill_starter();
  } else if (step == "wait-for") {
    need(2);
    long tenths = std::atol(w[2].c_str());
    std::error_code ec;
    for (long i = 0; !fs::exists(host_path(w[1]), ec) && i < tenths; ++i) sleep_ms(100);
  } else if (step == "write") {
    if (w.size() < 2) fail("step write takes a path");
    std::string text;
    for (std::size_t i = 2; i < w.size(); ++i) text += (i > 2 ? " " : "") + w[i];
    write_file(w[1], text);
  } else if (step == "remove") {
    need(1);
    std::error_code ec;
    if (!fs::remove(host_path(w[1]), ec) || ec) fail("cannot remove " + w[1]);
  } else if (step == "read-only") {
    need(1);
#ifdef _WIN32
    bool done = ::SetFileAttributesW(host_path(w[1]).c_str(), FILE_ATTRIBUTE_READONLY) != 0;
#else
    bool done = ::chmod(host_path(w[1]).c_str(), 0444) == 0;
#endif
    if (!done) fail("cannot make " + w[1] + " read-only");
  } else if (step == "copy") {
    need(2);
    write_file(w[2], read_file(w[1]));
  } else if (step == "copy-skip") {
    need(3);
    std::string bytes = read_file(w[2]);
    std::size_t skip = static_cast<std::size_t>(std::atol(w[1].c_str()));
    write_file(w[3], bytes.substr(std::min(skip, bytes.size())));
  } else if (step == "copy-head") {
    need(3);
    std::string bytes = read_file(w[2]);
    write_file(w[3], bytes.substr(0, static_cast<std::size_t>(std::atol(w[1].c_str()))));
  } else if (step == "pack-marked") {
    need(2);
    replace_through_temporary(w[2], archive_mark + read_file(w[1]));
  } else if (step == "pack-member") {
    need(2);
    std::string other;
    std::error_code ec;
    if (fs::exists(host_path(w[2]), ec)) {
      std::string old = read_file(w[2]);
      std::size_t at = old.find(other_member_mark);
      if (at != std::string::npos) other = old.substr(at);
    }
    replace_through_temporary(w[2], archive_mark + read_file(w[1]) + other);
  } else if (step == "unpack-member") {
    need(2);
    std::string bytes = read_file(w[1]);
    if (bytes.rfind(archive_mark, 0) != 0) fail(w[1] + " is no archive");
    std::size_t end = bytes.find(other_member_mark);
    write_file(w[2], bytes.substr(archive_mark.size(), end == std::string::npos ? end : end - archive_mark.size()));
  } else if (step == "flip") {
    need(2);
    std::string bytes = read_file(w[1]);
    std::size_t at = static_cast<std::size_t>(std::atol(w[2].c_str()));
    if (at >= bytes.size()) fail("no byte " + w[2] + " in " + w[1]);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    write_file(w[1], bytes);
  } else if (step == "rewrite") {
    need(1);
    write_file(w[1], read_file(w[1]));
  } else if (step == "run") {
    if (w.size() < 2) fail("step run takes a program");
    int status = run_program(std::vector<std::string>(w.begin() + 1, w.end()));
    if (status != 0) fail(w[1] + " ended with status " + std::to_string(status));
  } else if (step == "record") {
    need(1);
    std::string lines;
    for (std::size_t i = 1; i < args.size(); ++i) lines += args[i] + "\n";
    write_file(w[1], lines, true);
  } else if (step == "print") {
    std::string text;
    for (std::size_t i = 1; i < w.size(); ++i) text += (i > 1 ? " " : "") + w[i];
    write_out(text + "\n");
  } else if (step == "cat") {
    need(0);
#ifdef _WIN32
    if (_setmode(_fileno(stdin), _O_BINARY) == -1) fail("no binary standard input");
#endif
    std::string bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) bytes.append(buffer, n);
    if (std::ferror(stdin)) fail("cannot read standard input");
    write_out(bytes);
  } else if (step == "count-and-hold") {
    need(2);
    count_and_hold(w[1], std::atol(w[2].c_str()));
  } else {
    fail("unknown step " + step);
  }
}

}  // namespace

#ifdef _WIN32
// The arguments as the starter wrote them, in CP932 (the program texts of
// the tests), from the wide command line.
std::vector<std::string> arguments() {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    int n = ::WideCharToMultiByte(932, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) ::WideCharToMultiByte(932, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
    args.push_back(arg);
  }
  ::LocalFree(wide);
  return args;
}
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::vector<std::string> args = arguments();
#else
  std::vector<std::string> args(argv, argv + argc);
#endif
  fs::path steps_file = own_path();
  steps_file.replace_extension(".steps");
  std::istringstream steps(read_path(steps_file));
  std::string line;
  while (std::getline(steps, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (w[0][0] == '?') {
      if (!condition_holds(w[0], args)) continue;
      w.erase(w.begin());
      if (w.empty()) continue;
    }
    for (std::size_t i = 1; i < w.size(); ++i) w[i] = expand(w[i], args);
    run_step(w, args);
  }
  return 0;
}
