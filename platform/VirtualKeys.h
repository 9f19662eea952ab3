#pragma once

#include <string>
#include <vector>

// The virtual-key codes that hot-key values carry in their low byte, with the name
// each key has in hot-key texts and the X11 key sym it stands for. One table serves
// both the text rules and the key grabs. Qt-free.
namespace platform {

struct TVirtualKey {
    int Code;          // virtual-key code, 1..254
    const char* Name;  // name in hot-key texts ("Ctrl+Alt+" + Name)
    unsigned long Sym; // X11 key sym
};

// Every known key, in ascending order of Code.
const std::vector<TVirtualKey>& VirtualKeys();

// The entry for Code, or nullptr for a code without a key.
const TVirtualKey* FindVirtualKey(int Code);

} // namespace platform
