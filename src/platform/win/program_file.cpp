/*
 * Finds a program beside the running one, and tells whether two paths lead to the same file. The
 * first cuts the running program's path after its last separator and adds the name and ".exe"; the
 * second opens both paths and compares the identities Windows reports.
 */
#include "platform/program_file.h"

#include <windows.h>

#include <string>

#include "platform/wide_text.h"

namespace veldmor {

namespace {

std::optional<std::wstring> running_program() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD got = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (got == 0) return std::nullopt;
    // A path cut short fills the buffer and returns its full size, so only a smaller result is
    // complete; otherwise the buffer doubles, 260 to 520 and on.
    if (got < buffer.size()) {
      buffer.resize(got);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

struct FileIdentity {
  DWORD volume = 0, high = 0, low = 0;
};

std::optional<FileIdentity> identity_of(std::string_view host) {
  auto wide = wide_path(host);
  if (!wide) return std::nullopt;
  // Asking for no access and sharing everything lets files that others hold open be identified. A
  // directory fails here, as it needs the backup flag.
  HANDLE h = ::CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  BOOL ok = ::GetFileInformationByHandle(h, &info);
  ::CloseHandle(h);
  if (!ok) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

}  // namespace

std::optional<std::string> installed_program(std::string_view name) {
  auto self = running_program();
  if (!self) return std::nullopt;
  std::size_t sep = self->find_last_of(L"\\/");
  if (sep == std::wstring::npos) return std::nullopt;
  auto dir = wide_to_cp932(std::wstring_view(*self).substr(0, sep + 1));
  if (!dir) return std::nullopt;
  std::string path = *dir + std::string(name) + ".exe";
  auto wide = wide_path(path);
  if (!wide) return std::nullopt;
  DWORD attrs = ::GetFileAttributesW(wide->c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  return path;
}

// Two hard links to one file match. A path that cannot be opened matches nothing, itself included.
bool same_file(std::string_view a, std::string_view b) {
  auto x = identity_of(a);
  auto y = identity_of(b);
  return x && y && x->volume == y->volume && x->high == y->high && x->low == y->low;
}

}  // namespace veldmor
