/*
 * Captures what a callback writes to standard error by pointing the process's handle at a pipe
 * while it runs.
 */
#include "platform/platform_fixtures.h"

#include <stdexcept>
#include <windows.h>

#include "platform/console.h"
#include "platform/console_encoding.h"

namespace veldmor::test {

std::string capture_stderr_of(const std::function<void()>& body) {
  console_flush();
  HANDLE read_end = nullptr, write_end = nullptr;
  // The pipe is read only after body returns, so body must write no more than it can hold, or it
  // blocks.
  constexpr DWORD pipe_bytes = 1u << 20;
  if (!::CreatePipe(&read_end, &write_end, nullptr, pipe_bytes)) throw std::runtime_error("pipe");
  HANDLE saved = ::GetStdHandle(STD_ERROR_HANDLE);
  ::SetStdHandle(STD_ERROR_HANDLE, write_end);
  choose_console_encoding();  // the console takes the handles afresh
  body();
  console_flush();
  ::SetStdHandle(STD_ERROR_HANDLE, saved);
  choose_console_encoding();
  ::CloseHandle(write_end);
  std::string out;
  std::string buf(4096, '\0');
  DWORD got = 0;
  // With the write end closed, ReadFile fails once the pipe is drained, which ends the loop.
  while (::ReadFile(read_end, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr) && got > 0) {
    out.append(buf.data(), got);
  }
  ::CloseHandle(read_end);
  return out;
}

}  // namespace veldmor::test
