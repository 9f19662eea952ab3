#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace testing_disk {

// A tmpfs of a few pages mounted on a new folder, to make a disk run full on purpose.
// Unmounted and removed with the object. Mounting needs the right to (root, or a user
// namespace); Mounted() is false otherwise and Reason() tells why, for GTEST_SKIP.
class TSmallDisk {
public:
    explicit TSmallDisk(size_t Bytes = 256 * 1024) {
        std::string pattern = "/tmp/smalldisk.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            m_Reason = std::string("mkdtemp: ") + std::strerror(errno);
            return;
        }
        m_Path = pattern;
        const std::string options = "size=" + std::to_string(Bytes) + ",mode=0755";
        if (mount("tmpfs", m_Path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            m_Reason = std::string("cannot mount a small tmpfs for the full-disk case (") +
                       std::strerror(errno) + "); needs root";
            return;
        }
        m_Mounted = true;
    }
    ~TSmallDisk() {
        if (m_Mounted)
            umount2(m_Path.c_str(), MNT_DETACH);
        if (!m_Path.empty())
            rmdir(m_Path.c_str());
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return m_Mounted; }
    const std::string& Reason() const { return m_Reason; }
    std::string File(const std::string& Name) const { return m_Path + "/" + Name; }

    // Takes every free byte with the file "filler", so that the next write of data fails
    // with ENOSPC; new empty files can still be made.
    void Fill() {
        const int fd = open(File("filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        std::vector<char> chunk(4096, 'f');
        while (write(fd, chunk.data(), chunk.size()) > 0) {
        }
        while (write(fd, chunk.data(), 1) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        close(fd);
    }

private:
    std::string m_Path;
    std::string m_Reason;
    bool m_Mounted = false;
};

} // namespace testing_disk
