/*
 * Holds a file on Windows through an open handle whose share mode decides what others may do, kept
 * in `holder` from constructor to destructor. HeldFile shares nothing and throws if it cannot open
 * the file; ReplaceBarred shares reading only and reports failure through `barred`.
 */
#include "support/held_file.h"

#include <windows.h>

#include <stdexcept>

#include "platform/wide_text.h"

namespace veldmor::test {

namespace {

std::wstring wide_or_throw(const std::string& path) {
  auto wide = cp932_to_wide(path);
  if (!wide) throw std::runtime_error("not CP932: " + path);
  return *wide;
}

}  // namespace

HeldFile::HeldFile(const std::string& file) : path(file) {
  HANDLE h = ::CreateFileW(wide_or_throw(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + path);
  holder = reinterpret_cast<long long>(h);
  bars_reading = true;
}

HeldFile::~HeldFile() {
  // -1 marks that there is no handle to close.
  if (holder != -1) ::CloseHandle(reinterpret_cast<HANDLE>(holder));
}

ReplaceBarred::ReplaceBarred(const std::string& file) : path(file) {
  // Leaving out FILE_SHARE_DELETE is what stops a rename over the file; it also keeps writers out.
  HANDLE h = ::CreateFileW(wide_or_throw(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  holder = reinterpret_cast<long long>(h);
  barred = true;
}

ReplaceBarred::~ReplaceBarred() {
  if (holder != -1) ::CloseHandle(reinterpret_cast<HANDLE>(holder));
}

}  // namespace veldmor::test
