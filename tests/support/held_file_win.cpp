/*
 * Holds a file on Windows through a handle opened with share mode 0, from the constructor until
 * the destructor closes it, and sets the read-only attribute; paths are turned from CP932 into
 * wide text first, and one that cannot be turned throws.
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

void make_read_only(const std::string& path) {
  std::wstring wide = wide_or_throw(path);
  DWORD attrs = ::GetFileAttributesW(wide.c_str());
  // The call replaces the whole set of attributes, so the present ones are read and passed along.
  if (attrs == INVALID_FILE_ATTRIBUTES || !::SetFileAttributesW(wide.c_str(), attrs | FILE_ATTRIBUTE_READONLY)) {
    throw std::runtime_error("cannot make read-only: " + path);
  }
}

HeldFile::HeldFile(const std::string& file) : path(file) {
  HANDLE h = ::CreateFileW(wide_or_throw(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + path);
  holder = reinterpret_cast<long long>(h);
  bars_reading = true;
}

HeldFile::~HeldFile() {
  if (holder != -1) ::CloseHandle(reinterpret_cast<HANDLE>(holder));
}

}  // namespace veldmor::test
