#pragma once

#include <string>
#include <sys/types.h>

// Where the program keeps its files, and how it writes them so that a failed or
// interrupted write never costs the user the file that was there before. Qt-free.
namespace platform {

// ---- folders

// The per-user configuration folder, without a trailing '/': $XDG_CONFIG_HOME when it is
// an absolute path, else "<home>/.config", where home is $HOME when that is an absolute
// path and otherwise the home folder of the user's account entry. Empty when none of
// these is known; callers then have no configuration folder and must not invent one.
std::string ConfigFolder();

// The system temporary folder with a trailing "/": $TMPDIR when it names an existing
// directory, else "/tmp/". Empty when neither does.
std::string SystemTempFolder();

// A new folder that only the current user can enter (mode 0700), made with mkdtemp as
// "<base>/<Prefix>XXXXXX", where base is $XDG_RUNTIME_DIR when it names an existing
// directory, else SystemTempFolder(). Returned without a trailing '/'; empty when it
// cannot be made (errno tells why). The caller removes it when done.
std::string CreatePrivateTempFolder(const std::string& Prefix);

// ---- creating and replacing files

// Creates Path for reading and writing, failing when anything (a file, a directory, a
// symbolic link, dangling or not) already has that name: O_CREAT | O_EXCL | O_NOFOLLOW.
// Mode is reduced by the umask as usual. Returns the descriptor (close-on-exec), or -1
// with errno set.
int CreateExclusive(const std::string& Path, mode_t Mode = 0600);

// The file that writing to Path would change: when Path is a symbolic link, the chain
// of links is followed (relative targets against the link's folder) to the name at its
// end, which need not exist yet. Other names come back unchanged. A loop of links, or a
// link that cannot be read, gives Path itself.
std::string ResolveWriteTarget(const std::string& Path);

// Replaces a file as one step. The new contents go into a temporary file created
// exclusively (never through a planted link) in the folder of the target's final file
// (see ResolveWriteTarget), then Commit flushes it to the disk, gives it the mode of the
// file it replaces (a new file gets 0666 less the umask) and renames it over the target.
// Until Commit succeeds the target is untouched; a replacement that is dropped or fails
// removes its temporary file. A target that is a symbolic link stays one and the file it
// points to gets the new contents. Not thread-safe.
class TAtomicReplace {
public:
    // Opens the temporary file; Handle() is -1 when that failed (Error() tells why).
    explicit TAtomicReplace(const std::string& Target);
    ~TAtomicReplace();
    TAtomicReplace(const TAtomicReplace&) = delete;
    TAtomicReplace& operator=(const TAtomicReplace&) = delete;

    bool IsOpen() const { return m_Handle >= 0; }
    // The temporary file's descriptor, writable and readable, positioned at 0.
    int Handle() const { return m_Handle; }
    const std::string& Target() const { return m_Target; }
    const std::string& TemporaryName() const { return m_Temporary; }

    // Writes all of Bytes at the current position. False on a short write.
    bool Write(const void* Bytes, size_t Count);
    // Flushes, sets the mode and renames into place. False (with Error()) on any failure,
    // after which the target is as it was and the temporary file is gone.
    bool Commit();
    // Drops the temporary file; the target stays as it was.
    void Discard();

    // The system's text for the last failure, "" when there was none.
    const std::string& Error() const { return m_Error; }

private:
    bool Fail(int Errno);

    std::string m_Target;
    std::string m_Temporary;
    int m_Handle = -1;
    std::string m_Error;
};

// Replaces Target's contents with Bytes through TAtomicReplace. False when anything
// failed; Error, when given, then receives the system's text.
bool ReplaceFileContents(const std::string& Target, const std::string& Bytes,
                         std::string* Error = nullptr);

// An exclusive advisory lock (flock) on Path, held for the object's life: an existing
// file or folder is opened for reading as it is; for a missing name no lock is taken
// (nothing is created). The constructor waits until the lock is free. Serialises writers in
// different processes that agree on the name. Not thread-safe.
class TLockFile {
public:
    explicit TLockFile(const std::string& Path);
    ~TLockFile();
    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;

    bool Locked() const { return m_Handle >= 0; }

private:
    int m_Handle = -1;
};

} // namespace platform
