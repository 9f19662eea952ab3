#pragma once

#include <cstdint>
#include <string>

namespace recorder {

// The folder under which a recording's private folder is made, without a trailing '/'.
// While Mode is 0 the first choice is TEMP, else TMPDIR, else /tmp (not the runtime folder:
// movies are large and it is usually a small memory-backed file system);
// TEMP counts only when it names an existing directory, and a TEMP that does not makes
// Mode 1 for good. In mode 1 the folder is the application-data folder, unchecked. Empty
// when mode 1 finds no such folder.
std::string ChooseTempFolder(int32_t& Mode);

// platform::ConfigFolder(): $XDG_CONFIG_HOME, else "<home>/.config" with the home folder
// from $HOME or the user's account; empty when none is known.
std::string ApplicationDataFolder();

// A new folder only this user can enter (mode 0700), made with mkdtemp in Parent as
// "snapvane-XXXXXX"; one per recording, so that recordings of other processes and other
// users never meet in it. Empty when it cannot be made.
std::string MakePrivateTempFolder(const std::string& Parent);

class TFileLock;

// Creates a new, empty temporary file in Folder and holds it with Hold until released:
// Folder + FirstChoice ("/zav.avi") when no file or link of that name exists, else
// Folder + "/~temp" + a number (0 to 32767) + Extension. Files are created exclusively
// and never through a symbolic link, so an existing file (a leftover of a failed
// recording, or one planted by someone else) is neither followed, nor emptied, nor
// taken. Gives up after a bounded number of tries and returns "".
std::string MakeTempFileName(const std::string& Folder, const std::string& FirstChoice,
                             const std::string& Extension, TFileLock& Hold);

// Holds a file that this process created, with an exclusive advisory lock (flock), for
// as long as the object lives, so that other recordings see the file as taken. Writers
// that open the same path later keep writing the held file. Not thread-safe.
class TFileLock {
public:
    TFileLock() = default;
    ~TFileLock() { Release(); }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // Creates Path (O_EXCL | O_NOFOLLOW) and locks it. False when anything of that name
    // exists already or the file cannot be created.
    bool TryCreate(const std::string& Path);
    void Release();
    bool Locked() const { return m_Fd >= 0; }

private:
    int m_Fd = -1;
};

} // namespace recorder
