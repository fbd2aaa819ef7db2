// Quoting an argument for a Windows command line. Nothing here touches the
// system.
#pragma once

#include <string>
#include <string_view>

namespace veldmor {

// One argument quoted by the rules that CommandLineToArgvW and the C
// runtimes read back: quotes only where needed; backslashes are doubled
// where a quote follows them.
std::wstring quote_argument(std::wstring_view arg);

}  // namespace veldmor
