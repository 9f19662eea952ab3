#include "platform/AutoRun.h"

#include "platform/Files.h"

#include <cstdio>
#include <filesystem>

namespace platform {
namespace {

// One argument of an Exec line: quoted, with the characters that the desktop entry
// rules reserve inside quotes escaped by a backslash.
std::string QuoteArgument(const std::string& Arg) {
    std::string quoted = "\"";
    for (char c : Arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// A value of type string in a desktop entry: backslashes are doubled, line breaks
// written as escapes, and '%' (a field code in Exec) doubled.
std::string ExecValue(const std::string& Line) {
    std::string value;
    for (char c : Line) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

std::string PlainValue(const std::string& Text) {
    std::string value;
    for (char c : Text)
        value += c == '\n' ? ' ' : c;
    return value;
}

} // namespace

TXdgAutoRun::TXdgAutoRun(std::string UserFolder, std::string SystemFolder)
    : m_UserFolder(std::move(UserFolder)), m_SystemFolder(std::move(SystemFolder)) {}

std::string TXdgAutoRun::DefaultUserFolder() {
    const std::string config = ConfigFolder();
    return config.empty() ? std::string() : config + "/autostart";
}

std::string TXdgAutoRun::DefaultSystemFolder() {
    return "/etc/xdg/autostart";
}

std::string TXdgAutoRun::Location(TAutoRunScope Scope, bool RunOnce,
                                  const std::string& Name) const {
    const std::string& folder = Scope == asAllUsers ? m_SystemFolder : m_UserFolder;
    return folder + "/" + Name + (RunOnce ? ".once.desktop" : ".desktop");
}

std::string TXdgAutoRun::EntryText(const std::string& Name, const std::string& Program,
                                   const std::string& SelfRemovingFile) {
    std::string exec = QuoteArgument(Program);
    if (!SelfRemovingFile.empty())
        exec = "sh -c " + QuoteArgument("rm -f -- \"$0\"; exec \"$1\"") + " " +
               QuoteArgument(SelfRemovingFile) + " " + QuoteArgument(Program);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           PlainValue(Name) +
           "\n"
           "Exec=" +
           ExecValue(exec) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool TXdgAutoRun::Add(TAutoRunScope Scope, bool RunOnce, const std::string& Name,
                      const std::string& Program) {
    if (Name.empty() || Name.find('/') != std::string::npos ||
        (Scope == asAllUsers ? m_SystemFolder : m_UserFolder).empty())
        return false;
    const std::string file = Location(Scope, RunOnce, Name);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
    // Replaced in one step, so a session that starts meanwhile never reads half an
    // entry.
    return ReplaceFileContents(file, EntryText(Name, Program, RunOnce ? file : std::string()));
}

bool TXdgAutoRun::Delete(TAutoRunScope Scope, bool RunOnce, const std::string& Name) {
    if (Name.empty() || Name.find('/') != std::string::npos)
        return false;
    return std::remove(Location(Scope, RunOnce, Name).c_str()) == 0;
}

} // namespace platform
