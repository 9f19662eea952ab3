#include "recorder/TempFiles.h"
#include "tests/recorder/ScopedEnv.h"
#include "tests/recorder/TestFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

using namespace recorder;
using namespace testing_recorder;

TEST(TempFolder, FirstChoiceThenApplicationDataForGood) {
    TTestFolder temp, tmpdir, config;
    const std::string file = temp / "plain-file";
    std::ofstream(file) << "x";
    const std::string withSlash = temp.Path() + "/";

    struct TCase {
        const char* Name;
        const char* Temp;
        const char* TmpDir;
        std::string Expected;
        int ModeAfter;
    } cases[] = {
        {"TEMP names a folder", temp.Path().c_str(), tmpdir.Path().c_str(), temp.Path(), 0},
        {"trailing slash dropped", withSlash.c_str(), nullptr, temp.Path(), 0},
        {"TMPDIR without TEMP", nullptr, tmpdir.Path().c_str(), tmpdir.Path(), 0},
        {"neither: /tmp", nullptr, nullptr, "/tmp", 0},
        {"TEMP names a file", file.c_str(), tmpdir.Path().c_str(), config.Path(), 1},
    };
    TScopedEnv configHome("XDG_CONFIG_HOME", config.Path().c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScopedEnv t("TEMP", c.Temp);
        TScopedEnv d("TMPDIR", c.TmpDir);
        int32_t mode = 0;
        EXPECT_EQ(ChooseTempFolder(mode), c.Expected);
        EXPECT_EQ(mode, c.ModeAfter);
    }

    // Once switched, a good TEMP no longer counts.
    TScopedEnv t("TEMP", temp.Path().c_str());
    int32_t mode = 1;
    EXPECT_EQ(ChooseTempFolder(mode), config.Path());
    {
        TScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
        TScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(ChooseTempFolder(mode), "/home/someone/.config");
        TScopedEnv noHome("HOME", nullptr);
        EXPECT_EQ(ChooseTempFolder(mode), "");
    }
}

TEST(TempFileName, FreeFirstChoiceLeavesNoFile) {
    TTestFolder folder;
    EXPECT_EQ(MakeTempFileName(folder.Path(), "/zav.avi", ".avi"), folder / "zav.avi");
    EXPECT_FALSE(std::filesystem::exists(folder / "zav.avi"));
    // A leftover file nobody holds is simply taken.
    std::ofstream(folder / "zav.wav") << "old";
    EXPECT_EQ(MakeTempFileName(folder.Path(), "/zav.wav", ".wav"), folder / "zav.wav");
}

TEST(TempFileName, LockedFirstChoiceGivesANumberedName) {
    TTestFolder folder;
    const std::string locked = folder / "zav.avi";
    std::ofstream(locked) << "in use";
    const int fd = open(locked.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);

    const std::string name = MakeTempFileName(folder.Path(), "/zav.avi", ".avi");
    const std::string prefix = folder / "~temp";
    ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
    ASSERT_GT(name.size(), prefix.size() + 4);
    const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    EXPECT_EQ(name.substr(name.size() - 4), ".avi");
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << name;
    EXPECT_LE(std::stoi(number), 32767);
    // The file in use is neither emptied nor removed.
    std::ifstream in(locked);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "in use");
    close(fd);

    // The lock object is what makes a file "in use" for the next recording.
    {
        TFileLock holder(folder / "zav.wav");
        EXPECT_TRUE(holder.Locked());
        EXPECT_NE(MakeTempFileName(folder.Path(), "/zav.wav", ".wav"), folder / "zav.wav");
    }
    EXPECT_EQ(MakeTempFileName(folder.Path(), "/zav.wav", ".wav"), folder / "zav.wav");
}

// A name chosen with a hold stays taken until released: two recordings that choose at
// the same time get different files.
TEST(TempFileName, HeldNameIsNotChosenTwice) {
    TTestFolder folder;
    TFileLock first, second;
    const std::string a = MakeTempFileName(folder.Path(), "/zav.avi", ".avi", &first);
    const std::string b = MakeTempFileName(folder.Path(), "/zav.avi", ".avi", &second);
    EXPECT_EQ(a, folder / "zav.avi");
    EXPECT_NE(b, a);
    EXPECT_FALSE(b.empty());
    EXPECT_TRUE(std::filesystem::exists(a)); // kept, empty and locked
    EXPECT_EQ(std::filesystem::file_size(a), 0u);
    first.Release();
    TFileLock third;
    EXPECT_EQ(MakeTempFileName(folder.Path(), "/zav.avi", ".avi", &third), a);
}

// A folder where nothing can be created gives up after a bounded number of tries.
TEST(TempFileName, UnwritableFolderGivesNoName) {
    EXPECT_EQ(MakeTempFileName("/proc", "/zav.avi", ".avi"), "");
    EXPECT_EQ(MakeTempFileName("", "/zav.avi", ".avi"), "");
}
