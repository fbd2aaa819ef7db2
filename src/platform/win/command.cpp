// Starting a program on Windows: found by our own PATH search, started with
// CreateProcessW under its full path, never through cmd.exe. Arguments are
// quoted so that the program's CommandLineToArgvW gives each back whole.
#include "platform/command.h"
#include "platform/command_program.h"

#include <windows.h>

#include "platform/command_line_quoting.h"
#include "platform/console.h"
#include "platform/dos_device_name.h"
#include "platform/environment.h"
#include "platform/fault_hook.h"
#include "platform/host_path.h"
#include "platform/wide_text.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

// True for an existing entry that is neither a directory nor a device; a name with no wide form
// counts as absent.
bool is_program_file(const std::string& host) {
  auto wide = wide_path(host);
  if (!wide) return false;
  DWORD attrs = ::GetFileAttributesW(wide->c_str());
  return attrs != INVALID_FILE_ATTRIBUTES &&
         (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool ends_with_nocase(std::string_view text, std::string_view ending) {
  // The size test comes first because the subtraction is unsigned and would wrap for a text
  // shorter than the ending.
  return text.size() >= ending.size() &&
         equals_ascii_nocase(text.substr(text.size() - ending.size()), ending);
}

// The exact name, then with ".EXE" and ".COM".
std::optional<std::string> find_with_endings(const std::string& base) {
  for (std::string_view ending : {"", ".EXE", ".COM"}) {
    std::string candidate = base + std::string(ending);
    if (is_program_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// Closes the handles it was given when run_program returns, on whichever path. It is passed by
// reference, since a copy would close the same handles a second time.
struct Handles {
  std::vector<HANDLE> owned;
  ~Handles() {
    for (HANDLE h : owned) ::CloseHandle(h);
  }
  HANDLE keep(HANDLE h) {
    owned.push_back(h);
    return h;
  }
};

// A handle must be inheritable itself to be passed on through the handle list in run_program.
SECURITY_ATTRIBUTES inheritable() {
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  sa.bInheritHandle = TRUE;
  return sa;
}

// An inheritable copy of one of our standard handles, or the null device
// when we have none.
HANDLE inheritable_standard(DWORD which, bool input, Handles& handles) {
  HANDLE ours = ::GetStdHandle(which);
  HANDLE copy = nullptr;
  // The duplicate is made inheritable whatever our own handle is, and only the duplicate goes to
  // `handles`, so our standard stream stays open after the run.
  if (ours != nullptr && ours != INVALID_HANDLE_VALUE &&
      ::DuplicateHandle(::GetCurrentProcess(), ours, ::GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS)) {
    return handles.keep(copy);
  }
  SECURITY_ATTRIBUTES sa = inheritable();
  HANDLE nul = ::CreateFileW(L"NUL", input ? GENERIC_READ : GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  return nul == INVALID_HANDLE_VALUE ? nullptr : handles.keep(nul);
}

// Opens a redirection's file, inheritable; reports and gives none on failure.
std::optional<HANDLE> open_redirection(const CommandWord& word, bool input, bool append,
                                       std::string_view line, Handles& handles) {
  std::string name = word_text(word);
  SECURITY_ATTRIBUTES sa = inheritable();
  std::optional<std::wstring> wide;
  // The null device is settled first and skips the path, device and read-only checks below.
  if (is_null_device(name)) {
    wide = L"NUL";
  } else {
    auto host = host_path(name);
    if (host && is_dos_device_name(split_host_path(*host).name)) {
      report_command(line, "cannot open \"" + name + "\": is a device, not a file");
      return std::nullopt;
    }
    if (host) wide = wide_path(*host);
    if (!wide) {
      report_command(line, "the redirection \"" + name + "\" names no file on this host");
      return std::nullopt;
    }
    // A read-only file is never opened for writing.
    DWORD attrs = ::GetFileAttributesW(wide->c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first comparison a file that does
    // not exist yet would look read-only and could not be created.
    if (!input && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY) != 0) {
      report_command(line, "cannot open \"" + name + "\": file is read-only");
      return std::nullopt;
    }
  }
  // OPEN_ALWAYS creates a missing file but leaves an existing one as it is; emptying it is a
  // separate step below, taken only for disk files.
  HANDLE h = ::CreateFileW(wide->c_str(), input ? GENERIC_READ : GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                           input ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    report_command(line, "cannot open \"" + name + "\": system error " +
                             std::to_string(::GetLastError()));
    return std::nullopt;
  }
  handles.keep(h);
  // Pipes and devices have no position or length to set. The started program shares this handle's
  // file position, so it begins writing where the pointer is left: at the end for append,
  // otherwise at 0, where SetEndOfFile drops the old contents.
  if (!input && ::GetFileType(h) == FILE_TYPE_DISK) {
    LARGE_INTEGER zero{};
    bool placed = append ? ::SetFilePointerEx(h, zero, nullptr, FILE_END) != 0
                         : ::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
    if (!placed) {
      report_command(line, "cannot prepare the redirection \"" + name + "\"");
      return std::nullopt;
    }
  }
  return h;
}

// The job of the programs this run starts: when the run ends, however it
// ends, the system closes the job's last handle and ends them too.
HANDLE children_job() {
  // Made on the first call and kept for the whole run. A failure is kept too: later calls give
  // null again without another try.
  static HANDLE job = [] {
    HANDLE j = ::CreateJobObjectW(nullptr, nullptr);
    if (j == nullptr) return j;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      ::CloseHandle(j);
      return HANDLE(nullptr);
    }
    return j;
  }();
  return job;
}

}  // namespace

// A word with a separator or a drive is a path; any other is looked for
// along PATH (entries separated by ';', possibly quoted).
std::optional<std::string> find_program(std::string_view word) {
  // A path is tried only where it points; when nothing is there, PATH is not searched as a second
  // chance.
  if (starts_with_drive(word) || !split_host_path(word).dir.empty()) {
    auto host = host_path(word);
    if (!host) return std::nullopt;
    return find_with_endings(*host);
  }
  auto path = get_environment("PATH");
  if (!path) return std::nullopt;
  std::size_t start = 0;
  // Each round takes one entry and moves past its separator. For "A;B" (size 3) the ends are 1 and
  // 3, and start goes 0, 2, 4, which stops the loop. Entries that come out empty are skipped, and
  // the first directory with a match wins.
  while (start <= path->size()) {
    std::size_t end = path->find(path_list_separator(), start);
    if (end == std::string::npos) end = path->size();
    std::string dir(path_entry_directory(std::string_view(*path).substr(start, end - start)));
    start = end + 1;
    if (dir.empty()) continue;
    if (auto found = find_with_endings(join_host_path(dir, word))) return found;
  }
  return std::nullopt;
}

// Gives the program's exit code, or command_not_run_status when it could not be started or waited
// for. The words, redirections and standard handles are prepared before the process is created, so
// a failure there starts nothing; an output file may already have been created or emptied by then.
int run_program(const CommandPlan& plan, std::string_view line, const std::string& program) {
  // Windows would run a batch file through cmd.exe, where an argument can
  // become a command of its own.
  if (ends_with_nocase(program, ".BAT") || ends_with_nocase(program, ".CMD")) {
    report_command(line, "cannot run \"" + program +
                             "\": batch files are not run (cmd.exe would read their arguments)");
    return command_not_run_status;
  }
  auto wide_program = wide_path(program);
  if (!wide_program) {
    report_command(line, "cannot run \"" + program + "\": the name is not valid Shift-JIS");
    return command_not_run_status;
  }

  // The first word of the command line is the program's own name. Plain quotes are enough for it,
  // because a Windows file name cannot contain a quote.
  std::wstring command_line = L"\"" + *wide_program + L"\"";
  auto arguments = host_arguments(plan, line);
  if (!arguments) return command_not_run_status;
  for (const std::string& arg : *arguments) {
    auto wide = cp932_to_wide(arg);
    if (!wide) {
      report_command(line, "the argument \"" + arg + "\" is not valid Shift-JIS");
      return command_not_run_status;
    }
    command_line += L' ';
    command_line += quote_argument(*wide);
  }

  // Declared outside the branches so that the handles stay open until the program has been
  // started; they are closed when this function returns.
  Handles handles;
  HANDLE std_in = nullptr;
  HANDLE std_out = nullptr;
  // Input is opened before output, so when the input file is missing the output file is left
  // untouched.
  if (plan.input) {
    auto h = open_redirection(*plan.input, true, false, line, handles);
    if (!h) return command_not_run_status;
    std_in = *h;
  } else {
    std_in = inheritable_standard(STD_INPUT_HANDLE, true, handles);
  }
  if (plan.output) {
    auto h = open_redirection(*plan.output, false, plan.append, line, handles);
    if (!h) return command_not_run_status;
    std_out = *h;
  } else {
    std_out = inheritable_standard(STD_OUTPUT_HANDLE, false, handles);
  }
  HANDLE std_err = inheritable_standard(STD_ERROR_HANDLE, false, handles);
  if (std_in == nullptr || std_out == nullptr || std_err == nullptr) {
    report_command(line, "cannot prepare the program's standard handles");
    return command_not_run_status;
  }

  // Only these three handles are inherited.
  HANDLE inherited[3] = {std_in, std_out, std_err};
  // The first call is expected to fail; it only stores the needed size in list_size, which stays 0
  // if even that did not work.
  SIZE_T list_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::string list_memory(list_size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  if (list_size == 0 || !::InitializeProcThreadAttributeList(attributes, 1, 0, &list_size)) {
    report_command(line, "cannot prepare the program's start");
    return command_not_run_status;
  }
  // Built only after the list was initialized, and declared after list_memory, so the list is
  // deleted while its memory still exists.
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListGuard() { ::DeleteProcThreadAttributeList(list); }
  } guard{attributes};
  // The list keeps a pointer to `inherited` and does not copy it, so the array must live until the
  // list is deleted.
  if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr)) {
    report_command(line, "cannot prepare the program's start");
    return command_not_run_status;
  }

  STARTUPINFOEXW startup{};
  // The size of the extended structure, as EXTENDED_STARTUPINFO_PRESENT requires; with the plain
  // size the attribute list would not be accepted.
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = std_in;
  startup.StartupInfo.hStdOutput = std_out;
  startup.StartupInfo.hStdError = std_err;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION process{};

  // Our buffered output goes out first; otherwise it would appear after what the program writes to
  // the same stream.
  console_flush();
  // CreateProcessW may write into the command line, hence the modifiable data(). Inheritance has
  // to be TRUE for the handle list to work, and the list then narrows it to the three handles.
  if (!::CreateProcessW(wide_program->c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
                        nullptr, nullptr,
                        &startup.StartupInfo, &process)) {
    report_command(line, "cannot run \"" + program + "\": system error " +
                             std::to_string(::GetLastError()));
    return command_not_run_status;
  }
  // Into the job before it runs a single instruction, so that nothing it
  // starts escapes it either.
  HANDLE job = children_job();
  // On failure the process is still suspended, so it is ended before any of its code has run.
  if (job == nullptr || !::AssignProcessToJobObject(job, process.hProcess)) {
    ::TerminateProcess(process.hProcess, command_not_run_status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    report_command(line, "cannot run \"" + program + "\": it cannot be tied to this run (job object)");
    return command_not_run_status;
  }
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  fault_point("running");
  DWORD code = command_not_run_status;
  // The wait has no time limit. If the wait or the query fails, the caller gets the same status as
  // for a program that never started.
  if (::WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(process.hProcess, &code)) {
    code = command_not_run_status;
  }
  ::CloseHandle(process.hProcess);
  // The program may have created, renamed or deleted files, so directory contents remembered from
  // before the run cannot be relied on.
  forget_directory_cache();
  // Exit codes above 0x7FFFFFFF turn negative: 0xC0000005, an access violation, is returned as
  // -1073741819.
  return static_cast<int>(code);
}

}  // namespace veldmor
