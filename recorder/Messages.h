#pragma once

#include "recorder/ZavSv.h"

#include <string>

namespace recorder {

// Shows a message box of the library: through the host's handler when one is installed
// (ZAVMessageHandler), else through the library's own X11 dialog. Blocks the calling
// thread until answered and returns ZAV_IDOK, ZAV_IDYES or ZAV_IDNO.
int ShowMessage(const std::string& Text, const std::string& Caption, int Flags);

} // namespace recorder
