/*
 * Picks the temporary folder: TMPDIR when it names an existing directory, else /tmp, returned with
 * a trailing slash.
 */
#include "platform/TempFolder.h"

#include <cstdlib>
#include <sys/stat.h>

namespace platform {

static bool IsDirectory(const std::string& Path) {
    struct stat info {};
    return stat(Path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string SystemTempFolder() {
    std::string folder;
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0' && IsDirectory(tmp))
        folder = tmp;
    else if (IsDirectory("/tmp"))
        folder = "/tmp";
    else
        return {};
    // The folder is not empty here, so back() is defined; "/tmp/x/" stays unchanged.
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace platform
