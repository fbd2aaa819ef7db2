// The names DOS and Windows give to devices: NUL, CON, AUX, PRN, COM1 to
// COM9 and LPT1 to LPT9, in any case and with any extension ("NUL.IDX").
// Such a name is never an index file or a settings file.
#pragma once

#include <string_view>

namespace veldmor {

// `name` is a bare name (no directory). Blanks before the extension or at
// the end count for nothing, as the system takes them.
bool is_dos_device_name(std::string_view name);

}  // namespace veldmor
