// A child for the command tests: writes each argument it got, as
// CommandLineToArgvW reads its command line, in CP932, between '[' and
// "]\n"; exits with the number of arguments. With PRINT_ARGS_JOB set it
// first writes whether it runs in a job object.
#include <windows.h>
#include <shellapi.h>

#include <string>

int main() {
  int count = 0;
  LPWSTR* args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (args == nullptr) return 255;
  std::string out;
  if (::GetEnvironmentVariableW(L"PRINT_ARGS_JOB", nullptr, 0) != 0) {
    BOOL in_job = FALSE;
    out += ::IsProcessInJob(::GetCurrentProcess(), nullptr, &in_job) && in_job ? "(job)\n" : "(no job)\n";
  }
  for (int i = 1; i < count; ++i) {
    int length = static_cast<int>(std::wcslen(args[i]));
    std::string bytes(static_cast<std::size_t>(length) * 2 + 1, '\0');
    int n = length == 0 ? 0
                        : ::WideCharToMultiByte(932, 0, args[i], length, bytes.data(),
                                                static_cast<int>(bytes.size()), nullptr, nullptr);
    out += "[" + bytes.substr(0, static_cast<std::size_t>(n)) + "]\n";
  }
  DWORD wrote = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &wrote, nullptr);
  ::LocalFree(args);
  return count - 1;
}
