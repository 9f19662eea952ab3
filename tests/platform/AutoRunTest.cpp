/*
 * Tests the autorun class, whose user and system folders are placed inside a temporary directory.
 * One test reads the written Exec line back as a launcher would and checks that the program path
 * comes back as one unchanged argument, then checks the system entry, Delete and a refused name.
 * The other runs a run-once entry and checks that it removed itself and started the program.
 */
#include "platform/AutoRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// Makes a fresh directory on construction, with mkdtemp filling in the XXXXXX of the pattern in
// place, and removes it with everything in it on destruction.
struct TempDir {
    std::string Path;
    TempDir() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/autorun.XXXXXX";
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

// The Exec line of an entry as a launcher reads it: the string escapes first, then
// the quoting of arguments.
std::vector<std::string> ExecArguments(const std::string& Entry) {
    // The last line that starts with Exec= wins; with none, value stays empty and no arguments
    // come back.
    std::string value;
    std::istringstream lines(Entry);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Exec=", 0) == 0)
            value = line.substr(5);
    std::string unescaped;
    // First pass: a doubled backslash becomes one and any other backslash is kept for the quoting
    // pass, so four backslashes in the file become two here and one in the argument.
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\')
            ++i;
        unescaped += value[i];
    }
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, any = false;
    // Second pass: splits on spaces outside quotes, and inside quotes a backslash takes the next
    // character literally. The flag any lets an empty pair of quotes count as an argument while a
    // run of spaces adds none.
    for (size_t i = 0; i < unescaped.size(); ++i) {
        char c = unescaped[i];
        if (quoted && c == '\\' && i + 1 < unescaped.size())
            current += unescaped[++i];
        else if (c == '"')
            quoted = !quoted, any = true;
        else if (c == ' ' && !quoted) {
            if (any)
                args.push_back(current);
            current.clear();
            any = false;
        } else
            current += c, any = true;
    }
    if (any)
        args.push_back(current);
    return args;
}

// Starts Args[0] through posix_spawnp, waits for it and returns its exit status, or -1 if it could
// not start or did not exit normally.
int RunProgram(const std::vector<std::string>& Args) {
    std::vector<char*> argv;
    for (const std::string& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(XdgAutoRun, AddWritesAnEntryThatStartsTheProgram) {
    TempDir dir;
    platform::TXdgAutoRun autoRun(dir.Path + "/user", dir.Path + "/system");
    // Quotes, a dollar sign and spaces must survive both passes and come back as exactly this one
    // argument.
    const std::string program = dir.Path + "/my \"odd\" $program";
    ASSERT_TRUE(autoRun.Add(platform::asCurrentUser, false, "Snapvane", program));
    const std::string entry = Read(dir.Path + "/user/Snapvane.desktop");
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\nName=Snapvane\n"), std::string::npos);
    EXPECT_EQ(ExecArguments(entry), std::vector<std::string>{program});

    ASSERT_TRUE(autoRun.Add(platform::asAllUsers, false, "Snapvane", "/bin/true"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path + "/system/Snapvane.desktop"));

    EXPECT_TRUE(autoRun.Delete(platform::asCurrentUser, false, "Snapvane"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path + "/user/Snapvane.desktop"));
    // A second Delete finds nothing and reports false.
    EXPECT_FALSE(autoRun.Delete(platform::asCurrentUser, false, "Snapvane"));
    EXPECT_FALSE(autoRun.Add(platform::asCurrentUser, false, "../escape", "/bin/true"));
}

TEST(XdgAutoRun, RunOnceEntryRemovesItselfWhenStarted) {
    TempDir dir;
    platform::TXdgAutoRun autoRun(dir.Path + "/user", dir.Path + "/system");
    // The "program" leaves a mark so that the test sees it ran.
    const std::string program = dir.Path + "/mark it.sh";
    std::ofstream(program) << "#!/bin/sh\ntouch \"" << dir.Path << "/ran\"\n";
    // Owner rights include execute, so the spawn can run the script through its shebang line; the
    // space in its name tests the quoting again.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ASSERT_TRUE(autoRun.Add(platform::asCurrentUser, true, "Once", program));
    const std::string file = dir.Path + "/user/Once.once.desktop";
    ASSERT_EQ(autoRun.Location(platform::asCurrentUser, true, "Once"), file);

    // The entry's command, run as a launcher would run it, must exit with 0, remove the entry file
    // and start the program.
    ASSERT_EQ(RunProgram(ExecArguments(Read(file))), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(dir.Path + "/ran"));
}
