#pragma once

#include <string>

// The per-user settings file "<application data>/ZAV/vnconfig.DAT" and its keys.
// Every read opens the file, every write reaches it before the call returns.
class TSettings {
public:
    // AppDataFolder without a trailing separator. An empty one means there is no such
    // folder: reads give their defaults and writes fail.
    explicit TSettings(std::string AppDataFolder);

    // The configuration folder of platform::ConfigFolder(); "" when there is none.
    static std::string DefaultAppDataFolder();

    const std::string& Folder() const { return m_Folder; }
    const std::string& FileName() const { return m_FileName; }
    bool Exists() const;

    // Creates the "ZAV" folder (with any missing parents); failures show later as
    // failed writes.
    void EnsureFolder() const;

    std::string ReadString(const std::string& Section, const std::string& Key,
                           const std::string& Default) const;
    // Raises Exception "Unable to write to <file name>" when the file cannot be written.
    void WriteString(const std::string& Section, const std::string& Key,
                     const std::string& Value) const;

private:
    std::string m_Folder;
    std::string m_FileName;
};

namespace settings {
inline constexpr const char* kCaptureSettings = "CaptureSettings";
inline constexpr const char* kCaptureKeys = "CaptureKeys";
inline constexpr const char* kPrintScreenKeys = "PrintScreenKeys";
inline constexpr const char* kAutoRun = "AutoRun";
inline constexpr const char* kStatus = "Status";
inline constexpr const char* kDefaultCaptureKeys = "Ctrl+Alt+S";
inline constexpr const char* kDefaultPrintScreenKeys = "Ctrl+Alt+P";
} // namespace settings
