#pragma once

#include <cstdint>
#include <string>

// Hot-key values and their texts. A value holds the virtual-key code in its low byte
// and the modifiers in its high bits; "Ctrl+Alt+S" is 0xC053.
constexpr uint16_t scShift = 0x2000;
constexpr uint16_t scCtrl = 0x4000;
constexpr uint16_t scAlt = 0x8000;

// Leading "Shift+", "Ctrl+" or "^", and "Alt+" prefixes in any order, number and
// letter case, then a key name of platform/VirtualKeys.h compared without regard to
// case. 0 when the rest is empty or names no key.
uint16_t TextToShortCut(const std::string& Text);

// "Shift+", "Ctrl+", "Alt+" in that order, then the key's name; "" for a value whose
// low byte names no key.
std::string ShortCutToText(uint16_t ShortCut);
