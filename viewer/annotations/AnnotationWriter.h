#pragma once

#include "imaging/Canvas.h"
#include "imaging/Types.h"

#include <cstdint>
#include <string>

// Builds an annotation string: integers as "(" decimal ")", booleans as the integers 1
// and 0, strings as their byte length (an integer) followed by the bytes, rectangles
// as Left, Top, Right, Bottom, fonts as colour, name, size and the four style flags
// (italic, underline, strike-out, bold). Nothing separates the elements.
//
// Colours are written in the stored order 0x00BBGGRR (yellow is 65535); a system colour
// (high byte set) is written as it is, so it comes out negative.
class TAnnotationWriter {
public:
    void WriteInteger(int32_t Value);
    void WriteBoolean(bool Value) { WriteInteger(Value ? 1 : 0); }
    void WriteString(const std::string& Value);
    void WriteRect(const TRect& Value);
    void WriteColor(TColor Value);
    void WriteFont(const TFont& Value);

    const std::string& Text() const { return m_Text; }

private:
    std::string m_Text;
};

// 0x00RRGGBB <-> the stored 0x00BBGGRR (the same exchange both ways). A system colour
// (high byte set, the index in the low byte) is stored as it is.
constexpr TColor StoredColorOrder(TColor Color) {
    if (Color & 0xFF000000u)
        return Color;
    return ((Color & 0xFFu) << 16) | (Color & 0xFF00u) | ((Color >> 16) & 0xFFu);
}
