/*
 * Finds the program's folders from XDG variables and the account entry, and writes files by
 * replacement. TAtomicReplace resolves the target through symbolic links and creates a hidden,
 * randomly named file beside it with CreateExclusive; Commit then syncs that file, sets its mode
 * and renames it over the target. ReplaceFileContents runs that sequence for a whole string.
 * TLockFile serialises writers in different processes with flock. Write needs a successful
 * constructor, and Commit comes after the writes.
 */
#include "platform/Files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

const char* AbsoluteEnv(const char* Name) {
    const char* value = std::getenv(Name);
    // Relative values are ignored, so HOME=foo falls back as if HOME were unset.
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

bool IsDirectory(const char* Path) {
    struct stat info {};
    return stat(Path, &info) == 0 && S_ISDIR(info.st_mode);
}

std::string WithoutTrailingSlash(std::string Folder) {
    while (Folder.size() > 1 && Folder.back() == '/')
        Folder.pop_back();
    return Folder;
}

std::string HomeFolder() {
    if (const char* home = AbsoluteEnv("HOME"))
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give -1 when there is no fixed size, and then a 16384-byte buffer is used.
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string FolderOf(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For example "a.txt" gives ".", "/a.txt" gives "/" and "x/y/a.txt" gives "x/y".
    return slash == 0 ? "/" : Path.substr(0, slash);
}

std::string NameOf(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// The process's file-creation mask, read without changing it (umask() would, for a
// moment, for every thread).
mode_t CurrentUmask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        // Takes the octal value from the line that starts with "Umask:"; a status file without
        // that line leaves the default 022 below.
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return mode_t(mask & 0777);
    }
    return 022;
}

std::string ErrorText(int Errno) {
    return std::strerror(Errno);
}

} // namespace

// ---- folders

std::string ConfigFolder() {
    if (const char* config = AbsoluteEnv("XDG_CONFIG_HOME"))
        return WithoutTrailingSlash(config);
    const std::string home = HomeFolder();
    if (home.empty())
        return {};
    // WithoutTrailingSlash keeps a lone "/", so a home of "/" gives "/.config" rather than
    // "//.config".
    return WithoutTrailingSlash(home) + (home == "/" ? ".config" : "/.config");
}

std::string SystemTempFolder() {
    std::string folder;
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0' && IsDirectory(tmp))
        folder = tmp;
    else if (IsDirectory("/tmp"))
        folder = "/tmp";
    else
        return {};
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string CreatePrivateTempFolder(const std::string& Prefix) {
    std::string base;
    if (const char* runtime = AbsoluteEnv("XDG_RUNTIME_DIR"); runtime && IsDirectory(runtime))
        base = WithoutTrailingSlash(runtime) + "/";
    else
        base = SystemTempFolder();
    if (base.empty()) {
        // Set by hand because no system call failed, so that callers reading errno still see a
        // reason.
        errno = ENOENT;
        return {};
    }
    std::string pattern = base + Prefix + "XXXXXX";
    // mkdtemp replaces the six X's in place inside pattern and creates the folder with mode 0700.
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

// ---- creating and replacing files

int CreateExclusive(const std::string& Path, mode_t Mode) {
    int fd;
    do
        fd = open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

std::string ResolveWriteTarget(const std::string& Path) {
    std::string current = Path;
    // At most 40 links are followed; a longer chain is treated as a loop.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::vector<char> target(size_t(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const ssize_t length = readlink(current.c_str(), target.data(), target.size());
        // A result that fills the whole buffer may be cut short, for instance when the link
        // changed after lstat, so the unresolved Path is used instead.
        if (length <= 0 || size_t(length) >= target.size())
            return Path;
        std::string next(target.data(), size_t(length));
        if (next.front() != '/')
            next = FolderOf(current) + "/" + next;
        current = next;
    }
    return Path; // a loop: let the open report it
}

TAtomicReplace::TAtomicReplace(const std::string& Target) : m_Target(ResolveWriteTarget(Target)) {
    // A hidden name beside the target, so that folder listings and globs do not pick
    // up a half-written file; random so that other writers cannot guess it ahead.
    const std::string prefix = FolderOf(m_Target) + "/." + NameOf(m_Target) + ".";
    std::random_device seed;
    std::mt19937_64 random((uint64_t(seed()) << 32) ^ seed() ^ uint64_t(getpid()));
    static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Up to 100 names are tried. Only a name that already exists leads to another try; any other
    // error ends the constructor with m_Handle at -1.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        // Each of the 8 characters comes from the table without its terminating zero.
        for (int i = 0; i < 8; ++i)
            name += digits[random() % (sizeof digits - 1)];
        name += ".tmp";
        const int fd = CreateExclusive(name, 0600);
        if (fd >= 0) {
            m_Temporary = name;
            m_Handle = fd;
            return;
        }
        if (errno != EEXIST) {
            m_Error = ErrorText(errno);
            return;
        }
    }
    m_Error = ErrorText(EEXIST);
}

TAtomicReplace::~TAtomicReplace() {
    Discard();
}

bool TAtomicReplace::Fail(int Errno) {
    m_Error = ErrorText(Errno);
    Discard();
    return false;
}

bool TAtomicReplace::Write(const void* Bytes, size_t Count) {
    if (m_Handle < 0)
        return false;
    const auto* in = static_cast<const char*>(Bytes);
    while (Count > 0) {
        const ssize_t n = ::write(m_Handle, in, Count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 without an error is reported as a full disk.
            m_Error = ErrorText(n < 0 ? errno : ENOSPC);
            return false;
        }
        in += n;
        Count -= size_t(n);
    }
    return true;
}

bool TAtomicReplace::Commit() {
    if (m_Handle < 0)
        return false;
    struct stat existing {};
    // The replacement keeps the mode of the file it replaces; a new file under umask 022 gets 0666
    // & ~022 = 0644.
    const mode_t mode =
        stat(m_Target.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0666 & ~CurrentUmask();
    // EINVAL means the descriptor does not support syncing, which is not treated as a failure.
    if (fsync(m_Handle) != 0 && errno != EINVAL)
        return Fail(errno);
    if (fchmod(m_Handle, mode) != 0)
        return Fail(errno);
    if (close(m_Handle) != 0) {
        // Marked closed before Fail, whose Discard would otherwise close the descriptor a second
        // time; the temporary file is still unlinked.
        m_Handle = -1;
        return Fail(errno);
    }
    m_Handle = -1;
    if (rename(m_Temporary.c_str(), m_Target.c_str()) != 0)
        return Fail(errno);
    // Cleared so that Discard, which the destructor runs, does not unlink a name this object no
    // longer owns.
    m_Temporary.clear();
    // The rename itself reaches the disk with the folder's entry.
    const int folder = open(FolderOf(m_Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

void TAtomicReplace::Discard() {
    if (m_Handle >= 0)
        close(m_Handle);
    m_Handle = -1;
    if (!m_Temporary.empty())
        unlink(m_Temporary.c_str());
    m_Temporary.clear();
}

bool ReplaceFileContents(const std::string& Target, const std::string& Bytes, std::string* Error) {
    TAtomicReplace replace(Target);
    const bool ok = replace.Write(Bytes.data(), Bytes.size()) && replace.Commit();
    // When the constructor failed, Write returns false without a new message, so the constructor's
    // error is the one reported.
    if (!ok && Error != nullptr)
        *Error = replace.Error();
    return ok;
}

TLockFile::TLockFile(const std::string& Path) {
    int fd;
    // Opened read-only, which also works on folders, since flock needs only a descriptor.
    do
        fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    // A missing name is not created: the lock guards a folder, and a file made in its
    // place would stand where the folder is to be made later.
    if (fd < 0)
        return;
    int locked;
    do
        locked = flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    // When the lock cannot be taken, the descriptor is closed and Locked() stays false.
    if (locked != 0) {
        close(fd);
        return;
    }
    m_Handle = fd;
}

TLockFile::~TLockFile() {
    if (m_Handle >= 0)
        close(m_Handle);
}

} // namespace platform
