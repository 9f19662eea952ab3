/*
 * Builds, once, the table that joins virtual-key codes, their names in hot-key texts and X11 key
 * syms, and looks codes up in it by binary search. The table is filled from fixed entries and runs
 * of consecutive codes, then sorted by code, which the lower_bound in FindVirtualKey relies on.
 * VirtualKeys holds it in a function-local static, built on first use and shared by every caller.
 */
#include "platform/VirtualKeys.h"

#include <X11/keysym.h>

#include <algorithm>

namespace platform {
namespace {

std::vector<TVirtualKey> BuildTable() {
    std::vector<TVirtualKey> keys = {
        {8, "BkSp", XK_BackSpace},
        {9, "Tab", XK_Tab},
        {13, "Enter", XK_Return},
        {19, "Pause", XK_Pause},
        {20, "Caps Lock", XK_Caps_Lock},
        {27, "Esc", XK_Escape},
        {32, "Space", XK_space},
        {33, "PgUp", XK_Prior},
        {34, "PgDn", XK_Next},
        {35, "End", XK_End},
        {36, "Home", XK_Home},
        {37, "Left", XK_Left},
        {38, "Up", XK_Up},
        {39, "Right", XK_Right},
        {40, "Down", XK_Down},
        {44, "Print Screen", XK_Print},
        {45, "Ins", XK_Insert},
        {46, "Del", XK_Delete},
    };
    static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    // Codes 48..57 map to the consecutive syms XK_0..XK_9, so adding i gives the sym: code 53
    // gives "5" and XK_0 + 5.
    for (int i = 0; i < 10; ++i)
        keys.push_back({48 + i, digits[i], XK_0 + unsigned(i)});
    static const char* const letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                          "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                          "S", "T", "U", "V", "W", "X", "Y", "Z"};
    // Letters take the lower-case syms: code 65 gives "A" with XK_a, code 90 gives "Z" with XK_a +
    // 25.
    for (int i = 0; i < 26; ++i)
        keys.push_back({65 + i, letters[i], XK_a + unsigned(i)});
    static const char* const pad[] = {"Num 0", "Num 1", "Num 2", "Num 3", "Num 4",
                                      "Num 5", "Num 6", "Num 7", "Num 8", "Num 9"};
    // Keypad digits are codes 96..105; code 108 has no entry, so FindVirtualKey(108) returns
    // nullptr.
    for (int i = 0; i < 10; ++i)
        keys.push_back({96 + i, pad[i], XK_KP_0 + unsigned(i)});
    keys.push_back({106, "Num *", XK_KP_Multiply});
    keys.push_back({107, "Num +", XK_KP_Add});
    keys.push_back({109, "Num -", XK_KP_Subtract});
    keys.push_back({110, "Num Del", XK_KP_Decimal});
    keys.push_back({111, "Num /", XK_KP_Divide});
    static const char* const functions[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                            "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                            "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
    // Codes 112..135 map to F1..F24 by offset: F12 is code 123 with XK_F1 + 11.
    for (int i = 0; i < 24; ++i)
        keys.push_back({112 + i, functions[i], XK_F1 + unsigned(i)});
    keys.push_back({144, "Num Lock", XK_Num_Lock});
    keys.push_back({145, "Scroll Lock", XK_Scroll_Lock});
    keys.push_back({186, ";", XK_semicolon});
    keys.push_back({187, "=", XK_equal});
    keys.push_back({188, ",", XK_comma});
    keys.push_back({189, "-", XK_minus});
    keys.push_back({190, ".", XK_period});
    keys.push_back({191, "/", XK_slash});
    keys.push_back({192, "`", XK_grave});
    keys.push_back({219, "[", XK_bracketleft});
    keys.push_back({220, "\\", XK_backslash});
    keys.push_back({221, "]", XK_bracketright});
    keys.push_back({222, "'", XK_apostrophe});
    // Sorting keeps the table ascending, as lower_bound needs, wherever entries are added in the
    // lists above.
    std::sort(keys.begin(), keys.end(),
              [](const TVirtualKey& a, const TVirtualKey& b) { return a.Code < b.Code; });
    return keys;
}

} // namespace

const std::vector<TVirtualKey>& VirtualKeys() {
    static const std::vector<TVirtualKey> table = BuildTable();
    return table;
}

const TVirtualKey* FindVirtualKey(int Code) {
    const auto& keys = VirtualKeys();
    auto it = std::lower_bound(keys.begin(), keys.end(), Code,
                               [](const TVirtualKey& k, int c) { return k.Code < c; });
    // lower_bound yields the first entry with Code not below the key; only an equal code matches,
    // so a gap such as 47 lands on 48 and gives nullptr.
    return it != keys.end() && it->Code == Code ? &*it : nullptr;
}

} // namespace platform
