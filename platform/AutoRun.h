#pragma once

#include <memory>
#include <string>

// Starting programs when a user logs on. Qt-free.
namespace platform {

// Where an entry lives: for every user of the machine, or for the current one.
enum TAutoRunScope { asAllUsers, asCurrentUser };

class IAutoRun {
public:
    virtual ~IAutoRun() = default;

    // Adds (or replaces) the entry Name that starts Program, with no arguments, at every
    // log-on or, with RunOnce, at the next one only. False when it cannot be written.
    virtual bool Add(TAutoRunScope Scope, bool RunOnce, const std::string& Name,
                     const std::string& Program) = 0;
    // Removes the entry Name. False when there was none or it cannot be removed.
    virtual bool Delete(TAutoRunScope Scope, bool RunOnce, const std::string& Name) = 0;
    // Where the entry Name is kept (a file name), for showing to people.
    virtual std::string Location(TAutoRunScope Scope, bool RunOnce,
                                 const std::string& Name) const = 0;
};

// XDG autostart entries: "<folder>/<Name>.desktop" for entries run at every log-on and
// "<folder>/<Name>.once.desktop" for run-once entries, which delete their own file
// when the session starts them. The folder is UserFolder for asCurrentUser and
// SystemFolder for asAllUsers.
class TXdgAutoRun : public IAutoRun {
public:
    TXdgAutoRun(std::string UserFolder, std::string SystemFolder);

    // "<ConfigFolder()>/autostart" (platform/Files.h; "" when there is no configuration
    // folder, and Add then fails) and "/etc/xdg/autostart".
    static std::string DefaultUserFolder();
    static std::string DefaultSystemFolder();

    bool Add(TAutoRunScope Scope, bool RunOnce, const std::string& Name,
             const std::string& Program) override;
    bool Delete(TAutoRunScope Scope, bool RunOnce, const std::string& Name) override;
    std::string Location(TAutoRunScope Scope, bool RunOnce, const std::string& Name) const override;

    // The text of the entry file that Add writes.
    static std::string EntryText(const std::string& Name, const std::string& Program,
                                 const std::string& SelfRemovingFile);

private:
    std::string m_UserFolder;
    std::string m_SystemFolder;
};

} // namespace platform
