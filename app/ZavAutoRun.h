#pragma once

#include <string>

namespace platform {
class IAutoRun;
}

enum ZAVRegLoc { rlLocalMachine = 0, rlCurrentUser = 1 };
enum ZAVRun { ruRun = 0, ruRunOnce = 1 };
enum ZAVAction { acDelete = 0, acAdd = 1 };

// Adds or removes the entry that starts a program when the user logs on. The entry
// lives in the autostart service given at construction; performing never reports a
// failure of that service.
class ZAVAutoRun {
public:
    // ProgramPath: the full path of the running program, written when AppSelf is true.
    ZAVAutoRun(platform::IAutoRun& AutoRun, std::string ProgramPath);

    ZAVRegLoc RegistryLocation() const { return m_RegistryLocation; }
    void SetRegistryLocation(ZAVRegLoc Value);
    ZAVRun Run() const { return m_Run; }
    void SetRun(ZAVRun Value);
    ZAVAction Action() const { return m_Action; }
    void SetAction(ZAVAction Value) { m_Action = Value; }
    const std::string& ApplicationName() const { return m_ApplicationName; }
    void SetApplicationName(const std::string& Value);
    const std::string& KeyValue() const { return m_KeyValue; }
    void SetKeyValue(const std::string& Value);
    bool AppSelf() const { return m_AppSelf; }
    void SetAppSelf(bool Value);

    // Where the entry is kept, " --- ", and the program it starts. A description only.
    const std::string& Path() const { return m_Path; }
    void SetPath(const std::string&) {}

    // Setting true performs Action once and leaves Active false; false does nothing.
    bool Active() const { return false; }
    void SetActive(bool Value);

private:
    void UpdatePath();
    void Perform();
    std::string Program() const { return m_AppSelf ? m_ProgramPath : m_ApplicationName; }

    platform::IAutoRun& m_AutoRun;
    std::string m_ProgramPath;
    ZAVRegLoc m_RegistryLocation = rlLocalMachine;
    ZAVRun m_Run = ruRun;
    ZAVAction m_Action = acDelete;
    std::string m_ApplicationName;
    std::string m_KeyValue;
    bool m_AppSelf = true;
    std::string m_Path;
};
