#include "platform/IniFile.h"

#include "platform/Files.h"

#include <fstream>
#include <sstream>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::string Trim(const std::string& Text) {
    const char* blanks = " \t\r\n";
    size_t first = Text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    size_t last = Text.find_last_not_of(blanks);
    return Text.substr(first, last - first + 1);
}

bool SameText(const std::string& A, const std::string& B) {
    return A.size() == B.size() && strcasecmp(A.c_str(), B.c_str()) == 0;
}

// "[Name]" gives true and Name.
bool SectionName(const std::string& Line, std::string& Name) {
    std::string trimmed = Trim(Line);
    if (trimmed.size() < 2 || trimmed.front() != '[')
        return false;
    size_t close = trimmed.find(']');
    if (close == std::string::npos)
        return false;
    Name = Trim(trimmed.substr(1, close - 1));
    return true;
}

// "Name=Value" gives true, Name and Value; comments never match.
bool KeyLine(const std::string& Line, std::string& Name, std::string& Value) {
    std::string trimmed = Trim(Line);
    if (trimmed.empty() || trimmed.front() == ';')
        return false;
    size_t eq = trimmed.find('=');
    if (eq == std::string::npos)
        return false;
    Name = Trim(trimmed.substr(0, eq));
    Value = Trim(trimmed.substr(eq + 1));
    return true;
}

bool ReadLines(const std::string& FileName, std::vector<std::string>& Lines) {
    std::ifstream in(FileName, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Lines.push_back(line);
    }
    return true;
}

} // namespace

std::string TIniFile::ReadString(const std::string& Section, const std::string& Key,
                                 const std::string& Default) const {
    std::vector<std::string> lines;
    if (!ReadLines(m_FileName, lines))
        return Default;
    bool inSection = false;
    for (const std::string& line : lines) {
        std::string name, value;
        if (SectionName(line, name))
            inSection = SameText(name, Section);
        else if (inSection && KeyLine(line, name, value) && SameText(name, Key))
            return value;
    }
    return Default;
}

bool TIniFile::WriteString(const std::string& Section, const std::string& Key,
                           const std::string& Value) {
    // Writers lock the folder of the file the name leads to (through a link or not, they
    // agree on it) from the read to the rename: a second writer reads the file only once
    // the first one's change is in it. A folder, unlike a lock file, leaves nothing
    // behind.
    const std::string target = ResolveWriteTarget(m_FileName);
    const size_t slash = target.rfind('/');
    TLockFile lock(slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash));
    std::vector<std::string> lines;
    bool existed = ReadLines(target, lines);
    if (!existed && access(target.c_str(), F_OK) == 0)
        return false; // there, but not readable: do not replace what we cannot see

    const std::string entry = Key + "=" + Value;
    // Where the section starts and where its last key line is.
    long sectionLine = -1, lastKeyLine = -1;
    bool done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string name, value;
        if (SectionName(lines[i], name)) {
            if (sectionLine >= 0)
                break; // the next section: the key is not in ours
            if (SameText(name, Section))
                sectionLine = long(i);
        } else if (sectionLine >= 0 && KeyLine(lines[i], name, value)) {
            lastKeyLine = long(i);
            if (SameText(name, Key)) {
                lines[i] = entry;
                done = true;
            }
        }
    }
    if (!done) {
        if (sectionLine < 0) {
            lines.push_back("[" + Section + "]");
            lines.push_back(entry);
        } else {
            long after = lastKeyLine >= 0 ? lastKeyLine : sectionLine;
            lines.insert(lines.begin() + after + 1, entry);
        }
    }

    std::ostringstream text;
    for (const std::string& line : lines)
        text << line << "\n";
    const std::string bytes = text.str();

    // Written to a new file that replaces the old one only when complete: a full disk
    // or a crash leaves the old settings as they were.
    return ReplaceFileContents(target, bytes);
}

} // namespace platform
