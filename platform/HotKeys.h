#pragma once

#include <functional>
#include <memory>

// System-wide hot keys. Qt-free.
namespace platform {

// Modifier bits for IHotKeys::Register.
enum THotKeyModifier : unsigned { hmShift = 1, hmControl = 2, hmAlt = 4 };

// Grabs key combinations for the whole desktop and reports their presses.
// Not thread-safe: one thread (the user-interface thread) owns an instance.
class IHotKeys {
public:
    virtual ~IHotKeys() = default;

    // Grabs the key of VirtualKey (platform/VirtualKeys.h) with exactly Modifiers
    // under Id, releasing what Id held before. False, with nothing held under Id, when
    // the code names no key on this keyboard, when another client holds the same
    // combination, or when another Id of this instance already has it.
    virtual bool Register(int Id, int VirtualKey, unsigned Modifiers) = 0;
    // Releases Id's combination; nothing when Id holds none.
    virtual void Unregister(int Id) = 0;

    // A file descriptor that becomes readable when events may be waiting, or -1.
    virtual int EventSource() const = 0;
    // Reads every waiting event and calls Fired with the Id of each hot key pressed.
    virtual void DispatchEvents(const std::function<void(int Id)>& Fired) = 0;
};

// Grabs through XGrabKey on the root window of DISPLAY, over a connection of its
// own; a press counts whatever the NumLock and CapsLock states are. nullptr when no
// X server answers.
std::unique_ptr<IHotKeys> CreateX11HotKeys();

// Holds nothing and refuses every registration (no display).
std::unique_ptr<IHotKeys> CreateNullHotKeys();

} // namespace platform
