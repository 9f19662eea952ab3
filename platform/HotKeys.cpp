/*
 * Grabs key combinations on the X root window over a connection the object owns, and reports each
 * matching key press as the Id it was registered under; the null variant refuses everything.
 * Register turns the virtual key into a keycode and the modifier bits into X masks. It then grabs
 * the combination four times, once per CapsLock/NumLock state, and records it in m_Grabs.
 * DispatchEvents is meant to run when EventSource's descriptor becomes readable. It drains the
 * queued events and matches each press against m_Grabs. Ungrab and the destructor release the same
 * four variants.
 */
#include "platform/HotKeys.h"

#include "platform/VirtualKeys.h"
#include "platform/XErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <map>

namespace platform {
namespace {

struct TGrab {
    KeyCode Code;
    unsigned Mods;
};

class TX11HotKeys : public IHotKeys {
public:
    explicit TX11HotKeys(Display* D) : m_Display(D), m_Root(DefaultRootWindow(D)) {
        // Looked up once here because every later grab and ungrab needs the modifier bit NumLock
        // sits on to build the lock variants.
        m_NumLock = ModifierOf(XK_Num_Lock);
    }
    ~TX11HotKeys() override {
        for (const auto& [id, grab] : m_Grabs)
            Ungrab(grab);
        XCloseDisplay(m_Display);
    }

    bool Register(int Id, int VirtualKey, unsigned Modifiers) override {
        // Released first, so any failure below leaves nothing held under Id.
        Unregister(Id);
        const TVirtualKey* key = FindVirtualKey(VirtualKey);
        if (!key)
            return false;
        KeyCode code = XKeysymToKeycode(m_Display, key->Sym);
        if (code == 0)
            return false;
        unsigned mods = 0;
        if (Modifiers & hmShift)
            mods |= ShiftMask;
        if (Modifiers & hmControl)
            mods |= ControlMask;
        if (Modifiers & hmAlt)
            mods |= Mod1Mask;
        // Checked before any grab, because XGrabKey only fails for a combination grabbed by
        // another client, not by this one.
        for (const auto& [id, grab] : m_Grabs)
            if (grab.Code == code && grab.Mods == mods)
                return false;

        TGrab grab{code, mods};
        TXErrorTrap trap(m_Display);
        for (unsigned extra : LockVariants())
            XGrabKey(m_Display, code, mods | extra, m_Root, False, GrabModeAsync, GrabModeAsync);
        if (trap.Finish() != 0) {
            // Another client holds the combination (BadAccess); drop the variants we got.
            // The ungrabs of variants we never got fail harmlessly; keep them to ourselves.
            TXErrorTrap ungrabTrap(m_Display);
            Ungrab(grab);
            ungrabTrap.Finish();
            return false;
        }
        m_Grabs[Id] = grab;
        return true;
    }

    void Unregister(int Id) override {
        auto it = m_Grabs.find(Id);
        if (it == m_Grabs.end())
            return;
        Ungrab(it->second);
        m_Grabs.erase(it);
        XFlush(m_Display);
    }

    int EventSource() const override { return ConnectionNumber(m_Display); }

    void DispatchEvents(const std::function<void(int)>& Fired) override {
        while (XPending(m_Display) > 0) {
            XEvent event;
            XNextEvent(m_Display, &event);
            if (event.type != KeyPress)
                continue;
            // Lock bits are masked off: Ctrl+Shift pressed with CapsLock on arrives as
            // ShiftMask|ControlMask|LockMask and still matches a grab whose Mods is
            // ShiftMask|ControlMask.
            const unsigned relevant = ShiftMask | ControlMask | Mod1Mask;
            for (const auto& [id, grab] : m_Grabs)
                if (grab.Code == event.xkey.keycode && grab.Mods == (event.xkey.state & relevant)) {
                    Fired(id);
                    break;
                }
        }
    }

private:
    // Scans the 8 modifier rows of the server's map for the keycode of Sym and returns that row's
    // bit, e.g. 1u << 4 when the key is in row 4. Returns 0 when the keysym has no keycode or the
    // map cannot be read.
    unsigned ModifierOf(KeySym Sym) {
        unsigned mask = 0;
        KeyCode code = XKeysymToKeycode(m_Display, Sym);
        XModifierKeymap* map = XGetModifierMapping(m_Display);
        if (!map)
            return 0;
        for (int mod = 0; mod < 8 && code != 0; ++mod)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (map->modifiermap[mod * map->max_keypermod + k] == code)
                    mask = 1u << mod;
        XFreeModifiermap(map);
        return mask;
    }

    // The same combination under every CapsLock and NumLock state.
    std::array<unsigned, 4> LockVariants() const {
        // When m_NumLock is 0 the list holds 0 twice and LockMask twice, so those grabs repeat.
        return {0u, unsigned(LockMask), m_NumLock, unsigned(LockMask) | m_NumLock};
    }

    void Ungrab(const TGrab& Grab) {
        for (unsigned extra : LockVariants())
            XUngrabKey(m_Display, Grab.Code, Grab.Mods | extra, m_Root);
    }

    Display* m_Display;
    Window m_Root;
    unsigned m_NumLock = 0;
    std::map<int, TGrab> m_Grabs;
};

class TNullHotKeys : public IHotKeys {
public:
    bool Register(int, int, unsigned) override { return false; }
    void Unregister(int) override {}
    // -1 tells the caller there is no descriptor to poll.
    int EventSource() const override { return -1; }
    void DispatchEvents(const std::function<void(int)>&) override {}
};

} // namespace

std::unique_ptr<IHotKeys> CreateX11HotKeys() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    return std::make_unique<TX11HotKeys>(display);
}

std::unique_ptr<IHotKeys> CreateNullHotKeys() {
    return std::make_unique<TNullHotKeys>();
}

} // namespace platform
