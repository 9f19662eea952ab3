/*
 * Converts hot-key texts such as "Ctrl+Alt+S" to packed hot-key values and back, with key names
 * looked up in the platform virtual-key table. Parsing strips modifier prefixes in a loop and then
 * matches the remaining name. Formatting writes the modifiers in a fixed order before the name.
 */
#include "app/HotKeyText.h"

#include "platform/VirtualKeys.h"

#include <strings.h>

namespace {

bool StartsWithText(const std::string& Text, size_t At, const char* Prefix) {
    const size_t n = std::char_traits<char>::length(Prefix);
    // Callers only advance At past a prefix that matched, so At never exceeds Text.size() and the
    // subtraction cannot wrap.
    return Text.size() - At >= n && strncasecmp(Text.c_str() + At, Prefix, n) == 0;
}

} // namespace

uint16_t TextToShortCut(const std::string& Text) {
    uint16_t shift = 0;
    size_t at = 0;
    // Prefixes are consumed until none matches. This lets "^Shift+A" parse, and a repeated prefix
    // just sets the same bit again.
    for (;;) {
        if (StartsWithText(Text, at, "Shift+")) {
            shift |= scShift;
            at += 6;
        } else if (StartsWithText(Text, at, "^")) {
            shift |= scCtrl;
            at += 1;
        } else if (StartsWithText(Text, at, "Ctrl+")) {
            shift |= scCtrl;
            at += 5;
        } else if (StartsWithText(Text, at, "Alt+")) {
            shift |= scAlt;
            at += 4;
        } else {
            break;
        }
    }
    const std::string rest = Text.substr(at);
    // A text made only of prefixes, such as "Ctrl+", leaves nothing to name a key.
    if (rest.empty())
        return 0;
    for (const platform::TVirtualKey& key : platform::VirtualKeys())
        if (key.Code >= 8 && strcasecmp(rest.c_str(), key.Name) == 0)
            return uint16_t(key.Code) | shift;
    return 0;
}

std::string ShortCutToText(uint16_t ShortCut) {
    // Only the low byte selects the key. The three modifier bits are then tested one by one.
    const platform::TVirtualKey* key = platform::FindVirtualKey(ShortCut & 0xFF);
    if (!key)
        return {};
    std::string text;
    if (ShortCut & scShift)
        text += "Shift+";
    if (ShortCut & scCtrl)
        text += "Ctrl+";
    if (ShortCut & scAlt)
        text += "Alt+";
    return text + key->Name;
}
