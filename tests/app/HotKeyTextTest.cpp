/*
 * Checks hot-key text and its 16-bit value in both directions. Parsing ignores letter case,
 * modifier order and repeated modifiers, but not blanks, and gives 0 for any name it does not
 * know. Formatting writes the modifiers in the fixed order Shift, Ctrl, Alt. Every key name that
 * formatting produces must parse back to the same value.
 */
#include "app/HotKeyText.h"

#include <gtest/gtest.h>

TEST(HotKeyText, TextToValue) {
    struct {
        const char* Text;
        uint16_t Value;
    } cases[] = {
        {"Ctrl+Alt+S", 0xC053},
        {"Ctrl+Alt+P", 0xC050},
        {"ctrl+alt+s", 0xC053},   // any letter case
        {"ALT+CTRL+s", 0xC053},   // any order
        {"^S", 0x4053},           // "^" is Ctrl
        {"Alt+Shift+F5", 0xA074}, // Shift+F5 with Alt
        {"Shift+Ctrl+F12", 0x607B},
        {"Ctrl+Ctrl+A", 0x4041}, // repeated prefixes
        {"F9", 0x0078},
        {"Space", 0x0020},
        {"pgdn", 0x0022},
        {"Ctrl+0", 0x4030},
        {"Hello", 0},
        {"", 0},
        {"Ctrl+Alt+", 0}, // nothing after the modifiers
        {"Ctrl+ S", 0},   // blanks are part of the name
        {"F25", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToShortCut(c.Text), c.Value) << c.Text;
}

TEST(HotKeyText, ValueToTextPutsModifiersInFixedOrder) {
    EXPECT_EQ(ShortCutToText(0xC053), "Ctrl+Alt+S");
    EXPECT_EQ(ShortCutToText(TextToShortCut("Alt+Shift+Ctrl+f5")), "Shift+Ctrl+Alt+F5");
    EXPECT_EQ(ShortCutToText(0x0008), "BkSp");
    EXPECT_EQ(ShortCutToText(0), "");
}

TEST(HotKeyText, EveryKeyNameRoundTrips) {
    // Tries every code from 8 to 255 with Shift and Alt added; a code without a name formats to
    // empty text and is skipped.
    for (int code = 8; code < 256; ++code) {
        const std::string text = ShortCutToText(uint16_t(code | scShift | scAlt));
        if (!text.empty()) {
            EXPECT_EQ(TextToShortCut(text), code | scShift | scAlt) << text;
        }
    }
}
