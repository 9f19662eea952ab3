#include "recorder/TempFiles.h"

#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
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

// Creates Path for writing unless another process holds a lock on it; leaves no file.
bool CanTake(const std::string& Path) {
    int fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free) {
        // Only a file that nobody holds is emptied and removed.
        if (ftruncate(fd, 0) != 0)
            free = false;
        unlink(Path.c_str());
    }
    close(fd);
    return free;
}

} // namespace

std::string ApplicationDataFolder() {
    return platform::ConfigFolder();
}

std::string ChooseTempFolder(int32_t& Mode) {
    if (Mode == 0) {
        const char* first = NonEmptyEnv("TEMP");
        if (first == nullptr)
            first = NonEmptyEnv("TMPDIR");
        if (first == nullptr)
            first = "/tmp";
        if (IsDirectory(first))
            return WithoutTrailingSlash(first);
        Mode = 1;
    }
    return ApplicationDataFolder();
}

std::string MakeTempFileName(const std::string& Folder, const std::string& FirstChoice,
                             const std::string& Extension, TFileLock* Hold) {
    if (Folder.empty())
        return {};
    std::string candidate = Folder + FirstChoice;
    // Seeded once with the time in seconds: seeding before every try would repeat the
    // same number within a second and never find a free name.
    std::minstd_rand random(uint32_t(std::time(nullptr)));
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        if (Hold != nullptr ? Hold->TryLock(candidate, true) : CanTake(candidate))
            return candidate;
        candidate = Folder + "/~temp" + std::to_string(random() % 32768) + Extension;
    }
    return {};
}

bool TFileLock::TryLock(const std::string& Path, bool Truncate) {
    Release();
    const int fd = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || (Truncate && ftruncate(fd, 0) != 0)) {
        close(fd);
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
