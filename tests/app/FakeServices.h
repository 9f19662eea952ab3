/*
 * Test doubles for the platform hot-key and screen interfaces. One is a hot-key registry that only
 * records registrations and refuses the combinations listed in Taken. One is a screen whose every
 * call fails, and one is a screen that fills every grab with a single colour.
 */
#pragma once

#include "platform/HotKeys.h"
#include "platform/Screen.h"

#include <map>
#include <set>
#include <utility>

namespace testing_app {

// Records what is registered; combinations in Taken are refused as if another
// program held them.
class TFakeHotKeys : public platform::IHotKeys {
public:
    std::map<int, std::pair<int, unsigned>> Held;
    std::set<std::pair<int, unsigned>> Taken;

    bool Register(int Id, int VirtualKey, unsigned Modifiers) override {
        // Registering an Id first drops its old combination, so even a refused call leaves that Id
        // unregistered.
        Unregister(Id);
        if (Taken.count({VirtualKey, Modifiers}))
            return false;
        Held[Id] = {VirtualKey, Modifiers};
        return true;
    }
    void Unregister(int Id) override { Held.erase(Id); }
    // Returns -1 for the event source, and DispatchEvents never delivers a hot key.
    int EventSource() const override { return -1; }
    void DispatchEvents(const std::function<void(int)>&) override {}

    // Searches by value, because Held is keyed by Id rather than by combination.
    bool Holds(int VirtualKey, unsigned Modifiers) const {
        for (const auto& [id, combination] : Held)
            if (combination == std::make_pair(VirtualKey, Modifiers))
                return true;
        return false;
    }
};

class TNoScreen : public platform::IScreen {
public:
    bool Grab(int, int, int, int, uint8_t*, size_t) override { return false; }
    bool PointerPosition(int&, int&) override { return false; }
    bool WindowRectAt(int, int, platform::TScreenRect&) override { return false; }
};

// A screen of one colour: every grab succeeds with Color in every pixel.
class TSolidScreen : public platform::IScreen {
public:
    uint32_t Color = 0x336699; // 0x00RRGGBB
    bool Grab(int, int, int Width, int Height, uint8_t* Dest, size_t Stride) override {
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                // Writes three bytes per pixel, with rows Stride bytes apart. With the default
                // 0x336699, every pixel is written as 0x99, 0x66, 0x33, blue first.
                uint8_t* p = Dest + size_t(y) * Stride + size_t(x) * 3;
                p[0] = uint8_t(Color);
                p[1] = uint8_t(Color >> 8);
                p[2] = uint8_t(Color >> 16);
            }
        return true;
    }
    bool PointerPosition(int&, int&) override { return false; }
    bool WindowRectAt(int, int, platform::TScreenRect&) override { return false; }
};

} // namespace testing_app
