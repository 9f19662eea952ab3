// The settings file on a disk that runs full: the old settings stay, the user is told.
#include "app/Settings.h"
#include "imaging/Exceptions.h"
#include "tests/platform/SmallDisk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string Read(const std::string& File) {
    std::ifstream in(File, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Skipped where the small disk cannot be mounted; otherwise two values are written and the disk is
// filled, so the 16 KiB value cannot fit.
TEST(Settings, FullDiskKeepsTheOldFileAndReportsIt) {
    testing_disk::TSmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    TSettings settings(disk.File("config"));
    settings.EnsureFolder();
    settings.WriteString(settings::kCaptureSettings, settings::kCaptureKeys, "Ctrl+Alt+S");
    settings.WriteString(settings::kAutoRun, settings::kStatus, "1");
    const std::string before = Read(settings.FileName());
    disk.Fill();

    try {
        // The write fails with a message naming the file, the old file stays byte for byte, and
        // the earlier Status still reads back.
        settings.WriteString(settings::kCaptureSettings, settings::kCaptureKeys,
                             std::string(16384, 'k'));
        ADD_FAILURE() << "written to a full disk";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + settings.FileName());
    }
    EXPECT_EQ(Read(settings.FileName()), before);
    EXPECT_EQ(settings.ReadString(settings::kAutoRun, settings::kStatus, ""), "1");
}

// An empty folder gives an empty file name, reads return the caller's default, and writes throw.
TEST(Settings, NoConfigurationFolderMeansDefaultsAndFailedWrites) {
    TSettings settings("");
    EXPECT_EQ(settings.FileName(), "");
    EXPECT_EQ(settings.ReadString(settings::kAutoRun, settings::kStatus, "d"), "d");
    EXPECT_THROW(settings.WriteString(settings::kAutoRun, settings::kStatus, "1"), Exception);
}

} // namespace
