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
        Unregister(Id);
        if (Taken.count({VirtualKey, Modifiers}))
            return false;
        Held[Id] = {VirtualKey, Modifiers};
        return true;
    }
    void Unregister(int Id) override { Held.erase(Id); }
    int EventSource() const override { return -1; }
    void DispatchEvents(const std::function<void(int)>&) override {}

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

} // namespace testing_app
