/*
 * Tests TIniFile reading and writing on files in a temporary directory. Reading matches section
 * and key names without regard to case, trims the spaces around keys and values, drops a carriage
 * return, and returns the default only for a missing file, section or key, or a line with no '=',
 * so an empty value stays empty. Writing changes a key's line in place, adds a missing key after
 * the last key of its section and a missing section at the end, keeps comments and blank lines,
 * and fails where no file can be made.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Makes a fresh directory on construction and removes it with all its contents on destruction.
struct TempDir {
    std::string Path;
    TempDir() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/initest.XXXXXX";
        Path = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(Path); }
};

std::string Read(const std::string& File) {
    std::ifstream in(File);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string& File, const std::string& Text) {
    std::ofstream(File) << Text;
}

} // namespace

TEST(IniFile, ReadsWithoutRegardToCaseAndTellsAbsentFromEmpty) {
    TempDir dir;
    const std::string file = dir.Path + "/a.ini";
    // The text has spaces around a key and its value, a CRLF ending and a line with no '='.
    Write(file, "; comment\n[One]\n Key = value one \nEmpty=\n[two]\nkey=value two\r\nnoequals\n");
    platform::TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("one", "KEY", "d"), "value one");
    // The carriage return before the newline is not part of the value.
    EXPECT_EQ(ini.ReadString("TWO", "Key", "d"), "value two");
    EXPECT_EQ(ini.ReadString("One", "Empty", "d"), "");
    EXPECT_EQ(ini.ReadString("One", "Missing", "d"), "d");
    EXPECT_EQ(ini.ReadString("Three", "Key", "d"), "d");
    // A line without '=' is no key, so the default comes back.
    EXPECT_EQ(ini.ReadString("two", "noequals", "d"), "d");
    EXPECT_EQ(platform::TIniFile(dir.Path + "/none.ini").ReadString("One", "Key", "d"), "d");
}

TEST(IniFile, WritesInPlaceAndAddsWhatIsMissing) {
    TempDir dir;
    const std::string file = dir.Path + "/a.ini";
    platform::TIniFile ini(file);
    // The first write makes the file.
    ASSERT_TRUE(ini.WriteString("CaptureSettings", "CaptureKeys", "Ctrl+Alt+S"));
    ASSERT_TRUE(ini.WriteString("AutoRun", "Status", "1"));
    // A section name in another case finds the existing section, and the new key goes after its
    // last key.
    ASSERT_TRUE(ini.WriteString("capturesettings", "PrintScreenKeys", "Ctrl+Alt+P"));
    // The key is matched without regard to case and its line is rewritten with this call's
    // spelling, while the section header keeps its first spelling.
    ASSERT_TRUE(ini.WriteString("CAPTURESETTINGS", "capturekeys", "F9"));
    EXPECT_EQ(Read(file), "[CaptureSettings]\ncapturekeys=F9\nPrintScreenKeys=Ctrl+Alt+P\n"
                          "[AutoRun]\nStatus=1\n");
    // A shorter value leaves no tail of the old text behind.
    ASSERT_TRUE(ini.WriteString("CaptureSettings", "PrintScreenKeys", ""));
    // The whole line is rewritten, so the shorter value leaves no tail of the old text behind.
    EXPECT_EQ(Read(file),
              "[CaptureSettings]\ncapturekeys=F9\nPrintScreenKeys=\n[AutoRun]\nStatus=1\n");
    EXPECT_EQ(ini.ReadString("CaptureSettings", "PrintScreenKeys", "d"), "");
}

TEST(IniFile, KeepsCommentsAndOtherLines) {
    TempDir dir;
    const std::string file = dir.Path + "/a.ini";
    Write(file, "; keep me\n[A]\nx=1\n\n[B]\ny=2\n");
    // The new key goes after the last key of [A], before the blank line, and the comment stays at
    // the top.
    ASSERT_TRUE(platform::TIniFile(file).WriteString("A", "z", "3"));
    EXPECT_EQ(Read(file), "; keep me\n[A]\nx=1\nz=3\n\n[B]\ny=2\n");
}

TEST(IniFile, WriteFailsWhereNoFileCanBe) {
    TempDir dir;
    // A file in a folder that does not exist cannot be written.
    EXPECT_FALSE(platform::TIniFile(dir.Path + "/missing/a.ini").WriteString("A", "x", "1"));
    // A folder in the file's place.
    std::filesystem::create_directory(dir.Path + "/folder.ini");
    // A folder cannot be written as a file either.
    EXPECT_FALSE(platform::TIniFile(dir.Path + "/folder.ini").WriteString("A", "x", "1"));
}

// A write into a folder that is not there yet fails and leaves the folder's name free,
// so the folder can still be made and written into afterwards.
TEST(IniFile, WriteIntoAMissingFolderLeavesItsNameFree) {
    TempDir dir;
    const std::string folder = dir.Path + "/ZAV";
    EXPECT_FALSE(platform::TIniFile(folder + "/a.ini").WriteString("S", "K", "v"));
    EXPECT_FALSE(std::filesystem::exists(folder));
    std::filesystem::create_directory(folder);
    // Once the folder exists, the same write succeeds and reads back.
    EXPECT_TRUE(platform::TIniFile(folder + "/a.ini").WriteString("S", "K", "v"));
    EXPECT_EQ(platform::TIniFile(folder + "/a.ini").ReadString("S", "K", "d"), "v");
}
