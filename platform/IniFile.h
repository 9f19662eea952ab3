#pragma once

#include <string>

namespace platform {

// A small initialization file: "[Section]" lines followed by "Name=Value" lines.
// Section and key names match without regard to ASCII letter case; blanks around
// names and values are ignored; lines starting with ';' and lines without '=' are
// kept but never match. Every call opens the file, reads or writes one value and
// closes it again, so a write reaches the file before the call returns. Qt-free.
// A write replaces the whole file in one step (platform/Files.h), so readers see the
// old or the new file, never a mix; writers in several processes are serialised by a
// lock (flock) on the file's folder. Not thread-safe: callers on several threads of one
// process must serialise access to one file.
class TIniFile {
public:
    explicit TIniFile(std::string FileName) : m_FileName(std::move(FileName)) {}

    const std::string& FileName() const { return m_FileName; }

    // The value of Key in Section; Default when the file, the section or the key is
    // absent. A key that is present with nothing after '=' reads as "".
    std::string ReadString(const std::string& Section, const std::string& Key,
                           const std::string& Default) const;

    // Sets Key in Section to Value, adding the section at the end of the file and the
    // key at the end of its section when they are missing, and creating the file when
    // it does not exist (not its folder). A file name that is a symbolic link keeps
    // being one: the file it leads to is replaced. False when the file cannot be
    // written (its folder must accept new files); the file is then left as it was.
    bool WriteString(const std::string& Section, const std::string& Key, const std::string& Value);

private:
    std::string m_FileName;
};

} // namespace platform
