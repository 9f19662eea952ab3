/*
 * Ties program hot keys to the platform hot-key service. The hub gives each TAppHotKey an
 * increasing identifier when it is built and drops that identifier when it is destroyed. When the
 * service has an event descriptor, a socket notifier calls Dispatch. Dispatch asks the service to
 * deliver pending presses and emits HotKeyPressed on the key attached under each reported
 * identifier; unknown identifiers are ignored.
 */
#include "app/AppHotKey.h"

#include "app/HotKeyText.h"
#include "platform/HotKeys.h"

#include <QSocketNotifier>
#include <QTimer>

THotKeyHub::THotKeyHub(platform::IHotKeys& HotKeys, QObject* Parent)
    : QObject(Parent), m_HotKeys(HotKeys) {
    // A negative descriptor means no notifier, so presses are then read only by the Dispatch calls
    // that Register queues.
    if (m_HotKeys.EventSource() >= 0) {
        m_Notifier = new QSocketNotifier(m_HotKeys.EventSource(), QSocketNotifier::Read, this);
        connect(m_Notifier, &QSocketNotifier::activated, this, &THotKeyHub::Dispatch);
    }
}

int THotKeyHub::Attach(TAppHotKey* Key) {
    // Identifiers start at 1 and are never reused within one hub.
    const int id = m_NextId++;
    m_Keys[id] = Key;
    return id;
}

void THotKeyHub::Detach(int Id) {
    m_Keys.erase(Id);
    // Also unregisters, so a destroyed key never stays bound in the service.
    m_HotKeys.Unregister(Id);
}

void THotKeyHub::Dispatch() {
    m_HotKeys.DispatchEvents([this](int Id) {
        auto it = m_Keys.find(Id);
        if (it != m_Keys.end())
            emit it->second->HotKeyPressed();
    });
}

TAppHotKey::TAppHotKey(THotKeyHub& Hub, uint16_t HotKey, QObject* Parent)
    : QObject(Parent), m_Hub(Hub), m_Id(Hub.Attach(this)), m_HotKey(HotKey) {}

TAppHotKey::~TAppHotKey() {
    m_Hub.Detach(m_Id);
}

void TAppHotKey::SetHotKey(uint16_t Value) {
    if (Value == m_HotKey)
        return;
    m_HotKey = Value;
    if (m_Active)
        Register();
}

void TAppHotKey::SetActive(bool Value) {
    if (Value == m_Active)
        return;
    m_Active = Value;
    if (m_Active) {
        Register();
    } else {
        m_Hub.HotKeys().Unregister(m_Id);
        m_Registered = false;
    }
}

void TAppHotKey::Register() {
    m_Hub.HotKeys().Unregister(m_Id);
    m_Registered = false;
    // A zero value leaves the key unregistered. Otherwise the low byte is the key code and the
    // modifier bits are mapped to the service's flags.
    if (m_HotKey != 0) {
        unsigned modifiers = 0;
        if (m_HotKey & scShift)
            modifiers |= platform::hmShift;
        if (m_HotKey & scCtrl)
            modifiers |= platform::hmControl;
        if (m_HotKey & scAlt)
            modifiers |= platform::hmAlt;
        m_Registered = m_Hub.HotKeys().Register(m_Id, m_HotKey & 0xFF, modifiers);
    }
    // Queued with zero delay, so the read happens from the event loop after this call returns.
    QTimer::singleShot(0, &m_Hub, &THotKeyHub::Dispatch);
}
