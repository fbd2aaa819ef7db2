// Splitting a host path after its last separator, by the host's rules.
#pragma once

#include <string>
#include <string_view>

namespace veldmor {

// A host path split after its last separator: the directory part keeps the
// separator ("" when there is none), the name is the rest.
struct HostPathParts {
  std::string dir;
  std::string name;
};
HostPathParts split_host_path(std::string_view host);

// Whether '\' separates host path components (Windows) or is a byte of a
// name (POSIX).
bool host_backslash_separates();

// A host directory and a name in it: the host's separator ('/' on POSIX,
// '\' on Windows) between them where the directory is not empty and does
// not end in one. An empty name gives the directory as a prefix. Where '\'
// separates, a drive alone ("C:") takes none: "C:NAME" is in that drive's
// current directory, "C:\NAME" in its root.
std::string join_host_path(std::string_view dir, std::string_view name);

}  // namespace veldmor
