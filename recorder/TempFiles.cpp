#include "recorder/TempFiles.h"

#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

namespace recorder {
namespace {

constexpr int kMaxNameAttempts = 100;

bool IsDirectory(const char* Path) {
    struct stat info {};
    return stat(Path, &info) == 0 && S_ISDIR(info.st_mode);
}

std::string WithoutTrailingSlash(std::string Folder) {
    while (Folder.size() > 1 && Folder.back() == '/')
        Folder.pop_back();
    return Folder;
}

const char* NonEmptyEnv(const char* Name) {
    const char* value = std::getenv(Name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace

std::string ApplicationDataFolder() {
    return platform::ConfigFolder();
}

std::string ChooseTempFolder(int32_t& Mode) {
    if (Mode == 0) {
        if (const char* temp = NonEmptyEnv("TEMP")) {
            if (IsDirectory(temp))
                return WithoutTrailingSlash(temp);
            Mode = 1;
            return ApplicationDataFolder();
        }
        // Movies are large: the runtime folder is a small memory-backed file system on
        // most desktops, so recordings go to the disk's temporary folder. Each one gets
        // a private folder there (MakePrivateTempFolder), so a shared /tmp is safe.
        if (const char* folder = NonEmptyEnv("TMPDIR"); folder != nullptr && IsDirectory(folder))
            return WithoutTrailingSlash(folder);
        return "/tmp";
    }
    return ApplicationDataFolder();
}

std::string MakePrivateTempFolder(const std::string& Parent) {
    if (Parent.empty())
        return {};
    std::string pattern = (Parent == "/" ? "" : Parent) + "/snapvane-XXXXXX";
    // mkdtemp creates the folder with mode 0700 whatever the umask.
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

std::string MakeTempFileName(const std::string& Folder, const std::string& FirstChoice,
                             const std::string& Extension, TFileLock& Hold) {
    if (Folder.empty())
        return {};
    std::string candidate = Folder + FirstChoice;
    // Seeded once: recordings in other processes that start within the same second still
    // try different numbers.
    std::minstd_rand random(std::random_device{}());
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        if (Hold.TryCreate(candidate))
            return candidate;
        candidate = Folder + "/~temp" + std::to_string(random() % 32768) + Extension;
    }
    return {};
}

bool TFileLock::TryCreate(const std::string& Path) {
    Release();
    const int fd = open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        unlink(Path.c_str());
        return false;
    }
    m_Fd = fd;
    return true;
}

void TFileLock::Release() {
    if (m_Fd >= 0)
        close(m_Fd);
    m_Fd = -1;
}

} // namespace recorder
