#pragma once

#include <string>

namespace platform {

// The system temporary folder with a trailing "/": TMPDIR when set, else "/tmp/".
// Empty when neither names an existing directory.
std::string SystemTempFolder();

} // namespace platform
