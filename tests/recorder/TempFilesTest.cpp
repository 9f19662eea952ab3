/*
 * Tests three temporary-storage helpers. ChooseTempFolder picks a folder from TEMP, TMPDIR,
 * XDG_RUNTIME_DIR and the configuration folder, and uses an in-out mode flag that stays switched
 * once set. MakePrivateTempFolder makes a fresh owner-only folder. MakeTempFileName creates and
 * locks an empty file through a TFileLock, and never takes or follows whatever already holds the
 * first-choice name. TScopedEnv puts each environment variable back at the end of its scope, and
 * TTestFolder deletes its folder, so no case leaks into the next.
 */
#include "recorder/TempFiles.h"
#include "tests/recorder/ScopedEnv.h"
#include "tests/recorder/TestFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

using namespace recorder;
using namespace testing_recorder;

// The table runs from most to least preferred: a good TEMP wins, TMPDIR comes before the runtime
// folder, a runtime folder on its own gives /tmp rather than itself, and a TEMP that names a plain
// file is the only case that switches mode to 1 and falls back to the configuration folder.
TEST(TempFolder, FirstChoiceThenApplicationDataForGood) {
    TTestFolder temp, runtime, tmpdir, config;
    const std::string file = temp / "plain-file";
    std::ofstream(file) << "x";
    // A trailing slash is added so the second case can check that the result comes back without
    // it.
    const std::string withSlash = temp.Path() + "/";

    struct TCase {
        const char* Name;
        const char* Temp;
        const char* Runtime;
        const char* TmpDir;
        std::string Expected;
        int ModeAfter;
    } cases[] = {
        {"TEMP names a folder", temp.Path().c_str(), runtime.Path().c_str(), tmpdir.Path().c_str(),
         temp.Path(), 0},
        {"trailing slash dropped", withSlash.c_str(), nullptr, nullptr, temp.Path(), 0},
        {"TMPDIR before the (small, memory-backed) runtime folder", nullptr, runtime.Path().c_str(),
         tmpdir.Path().c_str(), tmpdir.Path(), 0},
        {"the runtime folder alone: /tmp", nullptr, runtime.Path().c_str(), nullptr, "/tmp", 0},
        {"TMPDIR without a runtime folder", nullptr, nullptr, tmpdir.Path().c_str(), tmpdir.Path(),
         0},
        {"runtime folder missing", nullptr, "/nonexistent/run", tmpdir.Path().c_str(),
         tmpdir.Path(), 0},
        {"none of them: /tmp", nullptr, nullptr, nullptr, "/tmp", 0},
        {"TEMP names a file", file.c_str(), runtime.Path().c_str(), tmpdir.Path().c_str(),
         config.Path(), 1},
    };
    // XDG_CONFIG_HOME is set once for the whole loop; only the case where TEMP names a file
    // expects this folder.
    TScopedEnv configHome("XDG_CONFIG_HOME", config.Path().c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A null value unsets the variable, so each case sees exactly its own three variables; the
        // destructors restore them at the end of each iteration.
        TScopedEnv t("TEMP", c.Temp);
        TScopedEnv r("XDG_RUNTIME_DIR", c.Runtime);
        TScopedEnv d("TMPDIR", c.TmpDir);
        // mode starts at 0 in every case, so a switch made by one case cannot carry into the next.
        int32_t mode = 0;
        EXPECT_EQ(ChooseTempFolder(mode), c.Expected);
        EXPECT_EQ(mode, c.ModeAfter);
    }

    // Once switched, a good TEMP no longer counts.
    TScopedEnv t("TEMP", temp.Path().c_str());
    // mode starts at 1 here, as if an earlier call had switched it, so even the valid TEMP set
    // just above is passed over.
    int32_t mode = 1;
    EXPECT_EQ(ChooseTempFolder(mode), config.Path());
    {
        TScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
        TScopedEnv home("HOME", "/home/someone");
        // With XDG_CONFIG_HOME unset, the fallback is HOME followed by "/.config".
        EXPECT_EQ(ChooseTempFolder(mode), "/home/someone/.config");
        // Without HOME the account's home folder counts, as for every other caller.
        TScopedEnv noHome("HOME", nullptr);
        // The expected folder comes from the password database entry for the real user id.
        const passwd* account = getpwuid(getuid());
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(ChooseTempFolder(mode), std::string(account->pw_dir) + "/.config");
    }
}

// Each call makes a new folder that only its owner can enter.
TEST(TempFolder, PrivateFolderIsNewAndClosedToOthers) {
    TTestFolder parent;
    const std::string a = MakePrivateTempFolder(parent.Path());
    const std::string b = MakePrivateTempFolder(parent.Path());
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    // rfind with position 0 returns 0 only when the name starts with the prefix, so this is a
    // starts-with check on parent/snapvane-.
    EXPECT_EQ(a.rfind(parent / "snapvane-", 0), 0u) << a;
    struct stat info {};
    // lstat reports a symbolic link as a link, so only a real folder passes the S_ISDIR check.
    ASSERT_EQ(lstat(a.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only the permission bits are compared, and they must be exactly owner read, write and
    // search.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    // An empty string signals failure, both for a folder where nothing can be made and for an
    // empty parent path.
    EXPECT_EQ(MakePrivateTempFolder("/proc"), "");
    EXPECT_EQ(MakePrivateTempFolder(""), "");
}

// Only the first line is read; an unreadable or missing file gives an empty string.
std::string Content(const std::string& Path) {
    std::ifstream in(Path);
    std::string content;
    std::getline(in, content);
    return content;
}

// Whatever already has the first name - a leftover of a failed recording, a file another
// program holds, a symbolic link planted by someone else - is left exactly as it is, and
// the recording gets a numbered name of its own.
TEST(TempFileName, ExistingFirstChoiceIsNeitherTakenNorFollowed) {
    // Link targets live in a separate folder, so following a link would show up as a changed
    // victim or a newly created dangling target.
    TTestFolder elsewhere;
    const std::string victim = elsewhere / "victim";
    std::ofstream(victim) << "precious";
    const std::string dangling = elsewhere / "not-there-yet";

    struct TCase {
        const char* Name;
        // Plant returns -2 when creating a symbolic link fails, and the assertion after planting
        // catches it.
        std::function<int(const std::string&)> Plant; // an open descriptor to close, or -1
        std::function<void(const std::string&)> Check;
    } cases[] = {
        {"leftover file",
         [](const std::string& P) {
             std::ofstream(P) << "footage";
             return -1;
         },
         [](const std::string& P) { EXPECT_EQ(Content(P), "footage"); }},
        {"file held by another program",
         [](const std::string& P) {
             std::ofstream(P) << "in use";
             // A second descriptor holds an exclusive flock like another program would; it stays
             // open across MakeTempFileName and is closed after the check.
             const int fd = open(P.c_str(), O_RDWR);
             EXPECT_EQ(flock(fd, LOCK_EX), 0);
             return fd;
         },
         [](const std::string& P) { EXPECT_EQ(Content(P), "in use"); }},
        {"symbolic link to a file",
         [&](const std::string& P) { return symlink(victim.c_str(), P.c_str()) == 0 ? -1 : -2; },
         [&](const std::string&) { EXPECT_EQ(Content(victim), "precious"); }},
        {"dangling symbolic link",
         [&](const std::string& P) { return symlink(dangling.c_str(), P.c_str()) == 0 ? -1 : -2; },
         [&](const std::string&) { EXPECT_FALSE(std::filesystem::exists(dangling)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestFolder temp;
        const std::string first = temp / "zav.wav";
        const int planted = c.Plant(first);
        ASSERT_NE(planted, -2) << "could not plant the link";
        TFileLock hold;
        // The base name is passed with a leading slash and is joined directly to the folder path,
        // as the expected names in the next test show.
        const std::string name = MakeTempFileName(temp.Path(), "/zav.wav", ".wav", hold);
        const std::string prefix = temp / "~temp";
        ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
        // The number sits between the prefix and the four-character extension: for
        // temp/~temp123.wav, removing the prefix and ".wav" leaves "123".
        const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        EXPECT_EQ(name.substr(name.size() - 4), ".wav");
        EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << name;
        EXPECT_LE(std::stoi(number), 32767);
        // The numbered name must come back locked, as a regular empty file rather than a link.
        EXPECT_TRUE(hold.Locked());
        struct stat info {};
        ASSERT_EQ(lstat(name.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 0);
        c.Check(first);
        if (planted >= 0)
            close(planted);
    }
}

// A name is created and held: while held no other recording gets it, and once released
// the file still exists, so the name stays taken until its file is gone.
TEST(TempFileName, HeldNameIsNotChosenTwice) {
    TTestFolder folder;
    TFileLock first, second;
    const std::string a = MakeTempFileName(folder.Path(), "/zav.avi", ".avi", first);
    const std::string b = MakeTempFileName(folder.Path(), "/zav.avi", ".avi", second);
    // In an empty folder the first call gets the first-choice name itself.
    EXPECT_EQ(a, folder / "zav.avi");
    EXPECT_NE(b, a);
    EXPECT_FALSE(b.empty());
    EXPECT_TRUE(std::filesystem::exists(a)); // kept, empty and locked
    EXPECT_EQ(std::filesystem::file_size(a), 0u);
    const int fd = open(a.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // LOCK_NB makes the attempt fail at once instead of blocking; flock on a separately opened
    // descriptor conflicts even within the same process.
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    first.Release();
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
    TFileLock third;
    // After release the file still exists, so the name is still taken and a different one is
    // chosen.
    EXPECT_NE(MakeTempFileName(folder.Path(), "/zav.avi", ".avi", third), a);
    std::filesystem::remove(a);
    TFileLock fourth;
    // Only after the file is removed does the first-choice name become available again.
    EXPECT_EQ(MakeTempFileName(folder.Path(), "/zav.avi", ".avi", fourth), a);
}

// A folder where nothing can be created gives up after a bounded number of tries.
TEST(TempFileName, UnwritableFolderGivesNoName) {
    TFileLock hold;
    // Both calls fail with an empty string, and the shared lock object is left unlocked.
    EXPECT_EQ(MakeTempFileName("/proc", "/zav.avi", ".avi", hold), "");
    EXPECT_EQ(MakeTempFileName("", "/zav.avi", ".avi", hold), "");
    EXPECT_FALSE(hold.Locked());
}
