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

class TFileLock;

// A free name in Folder for a temporary file: Folder + FirstChoice ("/zav.avi") when that
// can be created and is not locked by another process, else Folder + "/~temp" + a number
// (0 to 32767) + Extension. Gives up after a bounded number of tries and returns "".
// Without Hold the probe file is removed again and the caller creates the file later.
// With Hold the file stays, empty, and Hold keeps it locked, so that no other recording
// can choose the same name in between.
std::string MakeTempFileName(const std::string& Folder, const std::string& FirstChoice,
                             const std::string& Extension, TFileLock* Hold = nullptr);

// An exclusive advisory lock (flock) on a file for as long as the object holds it, so that
// other recordings see the file as taken. Writers that open the same path later keep
// writing the locked file. Not thread-safe.
class TFileLock {
public:
    TFileLock() = default;
    // Locks Path, creating it when it does not exist.
    explicit TFileLock(const std::string& Path) { TryLock(Path); }
    ~TFileLock() { Release(); }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // False when another process holds the file or it cannot be created. With Truncate
    // the file is emptied once it is ours.
    bool TryLock(const std::string& Path, bool Truncate = false);
    void Release();
    bool Locked() const { return m_Fd >= 0; }

private:
    int m_Fd = -1;
};

} // namespace recorder
