#pragma once

#include <cstdint>
#include <string>

namespace recorder {

// The folder for the recording's temporary files, without a trailing '/'.
// While Mode is 0 the first choice is TEMP, else TMPDIR, else /tmp, taken when it names
// an existing directory; otherwise Mode becomes 1 for good. In mode 1 the folder is the
// application-data folder, unchecked. Empty when mode 1 finds no such folder.
std::string ChooseTempFolder(int32_t& Mode);

// $XDG_CONFIG_HOME, else $HOME/.config; empty when neither variable is set.
std::string ApplicationDataFolder();

// A free name in Folder for a temporary file: Folder + FirstChoice ("/zav.avi") when that
// can be created and is not locked by another process, else Folder + "/~temp" + a number
// (0 to 32767) + Extension. The probe file is removed again; the caller creates the
// file later. Gives up after a bounded number of tries and returns "".
std::string MakeTempFileName(const std::string& Folder, const std::string& FirstChoice,
                             const std::string& Extension);

// An exclusive advisory lock (flock) on a file for as long as the object lives, so that
// other recordings see the file as taken. Creates the file when it does not exist.
class TFileLock {
public:
    explicit TFileLock(const std::string& Path);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;
    bool Locked() const { return m_Fd >= 0; }

private:
    int m_Fd = -1;
};

} // namespace recorder
