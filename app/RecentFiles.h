#pragma once

#include <string>
#include <vector>

class TSettings;

// The files last opened or saved, newest first, kept in the settings file's
// [RecentFiles] section as File1 ... File8 (the same file in other letter case or
// through another spelling of its path counts once).
class TRecentFiles {
public:
    static constexpr int kMaxFiles = 8;

    explicit TRecentFiles(const TSettings& Settings) : m_Settings(Settings) {}

    std::vector<std::string> Items() const;
    // Puts FileName first and writes the list; raises what the settings write raises.
    void Add(const std::string& FileName);
    // Drops FileName (a file that no longer opens) and writes the list.
    void Remove(const std::string& FileName);

private:
    void Write(const std::vector<std::string>& Files);

    const TSettings& m_Settings;
};
