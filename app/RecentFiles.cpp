/*
 * Keeps the recent-file list in the settings entries File1 to File8. Items reads them in order,
 * skipping blanks and repeats. Add and Remove rebuild that vector and pass it to Write, which
 * compares each slot with the stored value, writing only the changed ones and blanking slots
 * beyond the list's end.
 */
#include "app/RecentFiles.h"

#include "app/Settings.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr const char* kSection = "RecentFiles";

std::string Key(int N) {
    return "File" + std::to_string(N);
}

// weakly_canonical resolves the existing part of the path; on any error the name is returned as
// given.
std::string Canonical(const std::string& FileName) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::weakly_canonical(FileName, error);
    return error ? FileName : path.string();
}

} // namespace

std::vector<std::string> TRecentFiles::Items() const {
    std::vector<std::string> files;
    for (int n = 1; n <= kMaxFiles; ++n) {
        const std::string name = m_Settings.ReadString(kSection, Key(n), "");
        if (!name.empty() && std::find(files.begin(), files.end(), name) == files.end())
            files.push_back(name);
    }
    return files;
}

void TRecentFiles::Add(const std::string& FileName) {
    const std::string name = Canonical(FileName);
    std::vector<std::string> files = Items();
    // Removing the name first moves an existing entry to the front instead of listing it twice.
    std::erase(files, name);
    files.insert(files.begin(), name);
    if (files.size() > size_t(kMaxFiles))
        files.resize(kMaxFiles);
    Write(files);
}

void TRecentFiles::Remove(const std::string& FileName) {
    std::vector<std::string> files = Items();
    std::erase(files, Canonical(FileName));
    // Both the canonical and the given spelling are erased, so an entry stored in either form
    // goes.
    std::erase(files, FileName);
    Write(files);
}

// Only the entries that changed are written: every write rewrites the file.
void TRecentFiles::Write(const std::vector<std::string>& Files) {
    for (int n = 1; n <= kMaxFiles; ++n) {
        const std::string value = size_t(n) <= Files.size() ? Files[size_t(n - 1)] : "";
        if (m_Settings.ReadString(kSection, Key(n), "") != value)
            m_Settings.WriteString(kSection, Key(n), value);
    }
}
