/*
 * Tests the file helpers of the platform layer and the INI file built on them. ConfigFolder and
 * CreatePrivateTempFolder are checked against the environment variables they read, which
 * TEnvironment sets per case and restores at the end of its scope. ReplaceFileContents,
 * ResolveWriteTarget, CreateExclusive and TAtomicReplace are checked for keeping modes, writing
 * through links, not following links at new names and leaving no temporary file behind. Two tests
 * load the INI file: one on a tmpfs filled to the last byte, skipped when it cannot be mounted,
 * and one with two forked processes writing the same file.
 */
#include "platform/Files.h"
#include "platform/IniFile.h"

#include "tests/platform/SmallDisk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct TempDir {
    std::string Path;
    TempDir() {
        std::string pattern = fs::temp_directory_path().string() + "/filestest.XXXXXX";
        Path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(Path); }
    // Joins a name onto the directory; an empty name gives the directory with a trailing slash.
    std::string File(const std::string& Name) const { return Path + "/" + Name; }
};

// Binary mode, so the bytes compared are exactly the bytes on disk.
std::string Read(const std::string& File) {
    std::ifstream in(File, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string& File, const std::string& Text) {
    std::ofstream(File, std::ios::binary) << Text;
}

// Keeps the permission bits together with the setuid, setgid and sticky bits, and drops the file
// type; a failed stat fails the test and leaves the zeroed mode.
mode_t ModeOf(const std::string& File) {
    struct stat info {};
    EXPECT_EQ(stat(File.c_str(), &info), 0) << File;
    return info.st_mode & 07777;
}

// Only the direct entries of Folder, used to check that no temporary file is left behind.
std::set<std::string> Names(const std::string& Folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Sets or unsets environment variables for one scope.
class TEnvironment {
public:
    // A nullopt Value unsets the variable, which is not the same as setting it empty; the
    // ConfigFolder cases use both.
    void Set(const char* Name, const std::optional<std::string>& Value) {
        m_Saved.emplace(Name, Saved(Name)); // the value before the first change
        if (Value)
            setenv(Name, Value->c_str(), 1);
        else
            unsetenv(Name);
    }
    // Restores every variable this object touched, setting it back or unsetting it if it was
    // absent before.
    ~TEnvironment() {
        for (const auto& [name, value] : m_Saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // Tells an absent variable (nullopt) from one that is set but empty.
    static std::optional<std::string> Saved(const char* Name) {
        const char* value = std::getenv(Name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> m_Saved;
};

// The home folder from the password database, or empty when the account has no entry.
std::string AccountHome() {
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

TEST(Files, ConfigFolderHasOneAnswerForEveryEnvironment) {
    const std::string account = AccountHome();
    ASSERT_FALSE(account.empty());
    // A home of "/" would give "//.config", so the slash is dropped first; this is the answer
    // whenever HOME is missing, empty or relative.
    const std::string accountConfig = (account == "/" ? "" : account) + "/.config";
    struct TCase {
        std::optional<std::string> Config, Home;
        std::string Expected;
    } cases[] = {
        {"/x/config", "/home/u", "/x/config"},
        {"/x/config//", "/home/u", "/x/config"},
        {"relative/config", "/home/u", "/home/u/.config"}, // only absolute paths count
        {"", "/home/u/", "/home/u/.config"},
        {std::nullopt, "/home/u", "/home/u/.config"},
        {std::nullopt, std::nullopt, accountConfig}, // no HOME: the account's home
        {std::nullopt, "", accountConfig},
        {std::nullopt, "relative", accountConfig},
    };
    // A new TEnvironment per case, so each case starts from the test's own environment and leaves
    // it restored.
    for (const TCase& c : cases) {
        TEnvironment env;
        env.Set("XDG_CONFIG_HOME", c.Config);
        env.Set("HOME", c.Home);
        EXPECT_EQ(platform::ConfigFolder(), c.Expected)
            << c.Config.value_or("(unset)") << " " << c.Home.value_or("(unset)");
    }
}

TEST(Files, PrivateTempFolderIsTheUsersAlone) {
    TempDir runtime;
    TEnvironment env;
    env.Set("XDG_RUNTIME_DIR", runtime.Path);
    // With XDG_RUNTIME_DIR naming an existing folder, the new folder is made inside it, carries
    // the prefix and has mode 0700; a second call gives a different folder.
    const std::string folder = platform::CreatePrivateTempFolder("snap-");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.rfind(runtime.Path + "/snap-", 0), 0u) << folder;
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_NE(platform::CreatePrivateTempFolder("snap-"), folder);

    TempDir tmp;
    // A runtime folder that does not exist makes the call fall back to TMPDIR.
    env.Set("XDG_RUNTIME_DIR", runtime.Path + "/missing");
    env.Set("TMPDIR", tmp.Path);
    EXPECT_EQ(platform::CreatePrivateTempFolder("snap-").rfind(tmp.Path + "/snap-", 0), 0u);
    EXPECT_EQ(platform::SystemTempFolder(), tmp.Path + "/");
}

TEST(Files, ReplaceKeepsTheModeAndWritesThroughLinks) {
    TempDir dir;
    // 0666 less a umask of 027 gives 0640, which is what a new file must get.
    const mode_t oldMask = umask(027);
    // A new file: 0666 less the umask.
    ASSERT_TRUE(platform::ReplaceFileContents(dir.File("new.txt"), "one"));
    EXPECT_EQ(ModeOf(dir.File("new.txt")), 0640u);
    umask(oldMask);

    // An existing file keeps its own mode, whatever the umask.
    Write(dir.File("private.txt"), "old");
    // With the old umask back in place, the 0600 that the file already has must survive the
    // replacement.
    chmod(dir.File("private.txt").c_str(), 0600);
    ASSERT_TRUE(platform::ReplaceFileContents(dir.File("private.txt"), "new"));
    EXPECT_EQ(Read(dir.File("private.txt")), "new");
    EXPECT_EQ(ModeOf(dir.File("private.txt")), 0600u);

    // A chain of links, one relative, one absolute: the file at the end changes and
    // the links stay links.
    fs::create_directory(dir.File("real"));
    Write(dir.File("real/target.txt"), "old target");
    chmod(dir.File("real/target.txt").c_str(), 0604);
    // The first link is relative, so it is resolved against the folder that holds it; the second
    // is absolute and points at the first.
    fs::create_symlink("real/target.txt", dir.File("first"));
    fs::create_symlink(dir.File("first"), dir.File("second"));
    EXPECT_EQ(platform::ResolveWriteTarget(dir.File("second")), dir.File("real/target.txt"));
    ASSERT_TRUE(platform::ReplaceFileContents(dir.File("second"), "through links"));
    EXPECT_TRUE(fs::is_symlink(dir.File("first")));
    EXPECT_TRUE(fs::is_symlink(dir.File("second")));
    EXPECT_EQ(Read(dir.File("real/target.txt")), "through links");
    EXPECT_EQ(ModeOf(dir.File("real/target.txt")), 0604u);
    // No temporary file stays in the target's folder after the replacement.
    EXPECT_EQ(Names(dir.File("real")), std::set<std::string>{"target.txt"});

    // A dangling link gets its file made.
    fs::create_symlink("real/made.txt", dir.File("dangling"));
    // A dangling link is written through as well: the file it names is created, and the link stays
    // a link.
    ASSERT_TRUE(platform::ReplaceFileContents(dir.File("dangling"), "made"));
    EXPECT_TRUE(fs::is_symlink(dir.File("dangling")));
    EXPECT_EQ(Read(dir.File("real/made.txt")), "made");

    // A loop of links is refused, not followed for ever.
    fs::create_symlink("loop-b", dir.File("loop-a"));
    fs::create_symlink("loop-a", dir.File("loop-b"));
    // A loop cannot be resolved, and the path given is returned as it is.
    EXPECT_EQ(platform::ResolveWriteTarget(dir.File("loop-a")), dir.File("loop-a"));
}

TEST(Files, TemporaryNamesAreNeverFollowed) {
    TempDir dir;
    Write(dir.File("victim"), "precious");
    fs::create_symlink(dir.File("victim"), dir.File("planted"));
    fs::create_symlink(dir.File("nowhere"), dir.File("dangling"));
    // A link to a file, a dangling link and a plain file all make CreateExclusive fail with
    // EEXIST, so it never writes through a link at the new name.
    for (const char* name : {"planted", "dangling", "victim"}) {
        errno = 0;
        EXPECT_EQ(platform::CreateExclusive(dir.File(name)), -1) << name;
        EXPECT_EQ(errno, EEXIST) << name;
    }
    EXPECT_EQ(Read(dir.File("victim")), "precious");
    // The dangling link's target was not created either.
    EXPECT_FALSE(fs::exists(dir.File("nowhere")));

    const int fd = platform::CreateExclusive(dir.File("fresh"), 0600);
    ASSERT_GE(fd, 0);
    // The new descriptor carries close-on-exec.
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    close(fd);

    // A replacement that is dropped leaves nothing behind and the target as it was.
    Write(dir.File("target"), "kept");
    {
        // The temporary is named after the target, with a leading dot, in the same folder;
        // dropping the object without finishing it must discard the temporary file.
        platform::TAtomicReplace replace(dir.File("target"));
        ASSERT_TRUE(replace.IsOpen()) << replace.Error();
        EXPECT_EQ(replace.TemporaryName().rfind(dir.Path + "/.target.", 0), 0u);
        ASSERT_TRUE(replace.Write("half", 4));
    }
    EXPECT_EQ(Read(dir.File("target")), "kept");
    // Exactly the files the test made itself, so the discarded temporary is gone.
    EXPECT_EQ(Names(dir.Path),
              (std::set<std::string>{"victim", "planted", "dangling", "fresh", "target"}));
}

TEST(Files, FullDiskLeavesSettingsAsTheyWere) {
    testing_disk::TSmallDisk disk;
    // Mounting a tmpfs needs the right to do it; without that the test is skipped with the reason.
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    const std::string file = disk.File("settings.ini");
    platform::TIniFile ini(file);
    ASSERT_TRUE(ini.WriteString("CaptureSettings", "CaptureKeys", "Ctrl+Alt+S"));
    const std::string before = Read(file);
    disk.Fill();

    // Both a longer value and a new section need more room and must fail on the full disk.
    EXPECT_FALSE(ini.WriteString("CaptureSettings", "CaptureKeys", std::string(8192, 'k')));
    EXPECT_FALSE(ini.WriteString("AutoRun", "Status", "1"));
    std::string error;
    EXPECT_FALSE(platform::ReplaceFileContents(file, std::string(8192, 'x'), &error));
    // The error text is the one for ENOSPC.
    EXPECT_EQ(error, std::strerror(ENOSPC));

    EXPECT_EQ(Read(file), before) << "nothing truncated, no new head on an old tail";
    // disk.File("") names the tmpfs folder itself, where only the settings file and the filler may
    // remain.
    EXPECT_EQ(Names(disk.File("")), (std::set<std::string>{"settings.ini", "filler"}))
        << "no temporary file is left behind";
}

// Each child writes kKeys keys into its own section. A write that reread and replaced the whole
// file without excluding the other process could lose the other's keys, and missing counts every
// such loss.
TEST(Files, TwoProcessesWritingSettingsKeepEachOthersValues) {
    TempDir dir;
    const std::string file = dir.File("settings.ini");
    constexpr int kKeys = 60;
    std::vector<pid_t> children;
    for (int process = 0; process < 2; ++process) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            platform::TIniFile ini(file);
            bool ok = true;
            for (int key = 0; key < kKeys; ++key)
                ok = ini.WriteString("Process" + std::to_string(process),
                                     "Key" + std::to_string(key), std::to_string(key)) &&
                     ok;
            // _exit ends the child without running the parent's atexit handlers or static
            // destructors; exit code 0 means every write returned true.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    platform::TIniFile ini(file);
    int missing = 0;
    for (int process = 0; process < 2; ++process)
        for (int key = 0; key < kKeys; ++key)
            missing += ini.ReadString("Process" + std::to_string(process),
                                      "Key" + std::to_string(key), "") != std::to_string(key);
    // The file is printed on failure to show which keys were lost.
    EXPECT_EQ(missing, 0) << Read(file);
}

} // namespace
