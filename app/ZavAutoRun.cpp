/*
 * Keeps the autostart options and passes the chosen action to the platform::IAutoRun service given
 * at construction. Every setter that changes the scope, the run-once flag, the key or the program
 * recomputes the descriptive Path at once. SetAction does not, because Path does not depend on the
 * action. Only SetActive(true) touches the autostart service.
 */
#include "app/ZavAutoRun.h"

#include "platform/AutoRun.h"

ZAVAutoRun::ZAVAutoRun(platform::IAutoRun& AutoRun, std::string ProgramPath)
    : m_AutoRun(AutoRun), m_ProgramPath(std::move(ProgramPath)) {
    // Path must be valid before any setter runs, because setters refresh it only when a value
    // changes.
    UpdatePath();
}

void ZAVAutoRun::SetRegistryLocation(ZAVRegLoc Value) {
    if (Value != m_RegistryLocation) {
        m_RegistryLocation = Value;
        UpdatePath();
    }
}

void ZAVAutoRun::SetRun(ZAVRun Value) {
    if (Value != m_Run) {
        m_Run = Value;
        UpdatePath();
    }
}

void ZAVAutoRun::SetApplicationName(const std::string& Value) {
    if (Value != m_ApplicationName) {
        m_ApplicationName = Value;
        UpdatePath();
    }
}

void ZAVAutoRun::SetKeyValue(const std::string& Value) {
    if (Value != m_KeyValue) {
        m_KeyValue = Value;
        UpdatePath();
    }
}

void ZAVAutoRun::SetAppSelf(bool Value) {
    if (Value != m_AppSelf) {
        m_AppSelf = Value;
        UpdatePath();
    }
}

void ZAVAutoRun::SetActive(bool Value) {
    if (Value)
        Perform();
}

void ZAVAutoRun::UpdatePath() {
    // rlLocalMachine maps to all users and any other value to the current user; Perform uses the
    // same mapping.
    const auto scope =
        m_RegistryLocation == rlLocalMachine ? platform::asAllUsers : platform::asCurrentUser;
    m_Path = m_AutoRun.Location(scope, m_Run == ruRunOnce, m_KeyValue) + " --- " + Program();
}

void ZAVAutoRun::Perform() {
    const auto scope =
        m_RegistryLocation == rlLocalMachine ? platform::asAllUsers : platform::asCurrentUser;
    const bool once = m_Run == ruRunOnce;
    // The outcome is not reported: a missing entry or a folder we may not write to
    // leaves things as they are.
    if (m_Action == acDelete)
        m_AutoRun.Delete(scope, once, m_KeyValue);
    else
        m_AutoRun.Add(scope, once, m_KeyValue, Program());
}
