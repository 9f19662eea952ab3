#pragma once

#include <QObject>

#include <cstdint>
#include <map>

class QSocketNotifier;
namespace platform {
class IHotKeys;
}

class TAppHotKey;

// Reads the hot-key service's events on the user-interface thread and hands each
// press to the TAppHotKey registered under its identifier.
class THotKeyHub : public QObject {
    Q_OBJECT
public:
    explicit THotKeyHub(platform::IHotKeys& HotKeys, QObject* Parent = nullptr);

    platform::IHotKeys& HotKeys() { return m_HotKeys; }
    int Attach(TAppHotKey* Key);
    void Detach(int Id);
    // Reads what is waiting; also called after every registration, since a
    // registration may read events into the service's queue without the socket
    // showing them.
    void Dispatch();

private:
    platform::IHotKeys& m_HotKeys;
    QSocketNotifier* m_Notifier = nullptr;
    std::map<int, TAppHotKey*> m_Keys;
    int m_NextId = 1;
};

// One system-wide hot key of the program. Setting HotKey on an active key
// unregisters the old combination and registers the new one; a registration the
// system refuses (the combination belongs to another program, or the value is 0)
// is not reported and the key then never fires.
class TAppHotKey : public QObject {
    Q_OBJECT
public:
    TAppHotKey(THotKeyHub& Hub, uint16_t HotKey, QObject* Parent = nullptr);
    ~TAppHotKey() override;

    uint16_t HotKey() const { return m_HotKey; }
    void SetHotKey(uint16_t Value);
    bool Active() const { return m_Active; }
    void SetActive(bool Value);
    // Whether the system accepted the current combination.
    bool Registered() const { return m_Registered; }

signals:
    void HotKeyPressed();

private:
    friend class THotKeyHub;
    void Register();

    THotKeyHub& m_Hub;
    int m_Id;
    uint16_t m_HotKey;
    bool m_Active = false;
    bool m_Registered = false;
};
