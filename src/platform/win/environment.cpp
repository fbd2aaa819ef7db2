#include "platform/environment.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace veldmor {

std::optional<std::string> get_environment(std::string_view name) {
  auto wide_name = cp932_to_wide(name);
  if (!wide_name) return std::nullopt;
  std::wstring value;
  DWORD size = 0;
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD got = ::GetEnvironmentVariableW(wide_name->c_str(), value.data(), size);
    if (got == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      value.clear();
      break;
    }
    if (got < size) {
      value.resize(got);
      break;
    }
    // Too small: `got` is the size needed, the terminating zero included.
    size = got;
    value.assign(size, L'\0');
  }
  // A value with no CP932 form cannot be used by the program's byte texts;
  // it counts as unset.
  return wide_to_cp932(value);
}

namespace {
std::uint64_t changes = 0;
}  // namespace

bool set_environment(std::string_view name, const std::optional<std::string>& value) {
  ++changes;
  auto wide_name = cp932_to_wide(name);
  std::optional<std::wstring> wide_value;
  if (value) wide_value = cp932_to_wide(*value);
  if (!wide_name || (value && !wide_value)) return false;
  return ::SetEnvironmentVariableW(wide_name->c_str(), wide_value ? wide_value->c_str() : nullptr) != 0;
}

std::uint64_t environment_generation() { return changes; }

char path_list_separator() { return ';'; }

std::string_view path_entry_directory(std::string_view entry) {
  if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') return entry.substr(1, entry.size() - 2);
  return entry;
}

}  // namespace veldmor
