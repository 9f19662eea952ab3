/*
 * Works out the settings folder and file name once, at construction. Each ReadString and
 * WriteString then opens a new platform::TIniFile on that name, so nothing from the file is kept
 * between calls. A write into a folder that does not exist yet can only succeed after EnsureFolder
 * has run.
 */
#include "app/Settings.h"

#include "imaging/Exceptions.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

#include <filesystem>

TSettings::TSettings(std::string AppDataFolder)
    : m_Folder(AppDataFolder.empty() ? std::string() : AppDataFolder + "/ZAV"),
      m_FileName(m_Folder.empty() ? std::string() : m_Folder + "/vnconfig.DAT") {}

std::string TSettings::DefaultAppDataFolder() {
    return platform::ConfigFolder();
}

bool TSettings::Exists() const {
    // The error_code overload returns false when the path cannot be checked; it does not throw.
    std::error_code error;
    return std::filesystem::exists(m_FileName, error);
}

void TSettings::EnsureFolder() const {
    // Failures are dropped here on purpose; they surface when WriteString throws.
    std::error_code ignored;
    std::filesystem::create_directories(m_Folder, ignored);
}

std::string TSettings::ReadString(const std::string& Section, const std::string& Key,
                                  const std::string& Default) const {
    return platform::TIniFile(m_FileName).ReadString(Section, Key, Default);
}

void TSettings::WriteString(const std::string& Section, const std::string& Key,
                            const std::string& Value) const {
    if (!platform::TIniFile(m_FileName).WriteString(Section, Key, Value))
        throw Exception(Format("Unable to write to %s", m_FileName.c_str()));
}
