/*
 * Parses the annotation text format. An integer is decimal digits between parentheses, and a
 * string is a length integer followed by that many raw characters. Rectangles, colours and fonts
 * are fixed sequences of these. Each read advances m_Position past what it consumed and throws on
 * malformed input.
 */
#include "viewer/annotations/AnnotationReader.h"

#include "imaging/Exceptions.h"
#include "viewer/annotations/AnnotationWriter.h"

#include <cstdint>

// Accepts only an optional sign followed by decimal digits, and the whole text must be consumed,
// so empty text, a lone sign or 12a all throw; -2147483648 is accepted.
int32_t StrToInt(const std::string& Text) {
    size_t i = 0;
    bool negative = false;
    if (i < Text.size() && (Text[i] == '-' || Text[i] == '+'))
        negative = Text[i++] == '-';
    int64_t value = 0;
    bool digits = false;
    for (; i < Text.size(); ++i) {
        const char c = Text[i];
        // Digits stop accumulating once the value passes INT32_MAX + 1, which keeps the 64-bit
        // value from overflowing; the leftover digits then fail the end check and throw.
        if (c < '0' || c > '9' || value > int64_t(INT32_MAX) + 1)
            break;
        value = value * 10 + (c - '0');
        digits = true;
    }
    if (negative)
        value = -value;
    if (!digits || i != Text.size() || value < INT32_MIN || value > INT32_MAX)
        throw Exception(Format("'%s' is not a valid integer value", Text.c_str()));
    return static_cast<int32_t>(value);
}

int32_t TAnnotationReader::ReadInteger() {
    if (m_Position >= m_Text.size())
        throw Exception("Invalid position in ReadInteger");
    if (m_Text[m_Position] != '(')
        throw Exception("( expected in ReadInteger");
    size_t end = m_Position + 1;
    while (true) {
        if (end >= m_Text.size())
            throw Exception("Invalid position in ReadInteger");
        if (m_Text[end] == ')')
            break;
        ++end;
    }
    const int32_t value = StrToInt(m_Text.substr(m_Position + 1, end - m_Position - 1));
    m_Position = end + 1;
    return value;
}

std::string TAnnotationReader::ReadString() {
    const int32_t length = ReadInteger();
    // A negative length would move the reader backwards, and a crafted string could
    // then be read over and over.
    if (length < 0)
        throw Exception("Invalid length in ReadString");
    // The length is clamped to what is left, so (5)abc at the end of the text yields abc instead
    // of throwing.
    const size_t available = m_Text.size() - m_Position;
    const size_t taken =
        static_cast<size_t>(length) < available ? static_cast<size_t>(length) : available;
    std::string value = m_Text.substr(m_Position, taken);
    m_Position += taken;
    return value;
}

TRect TAnnotationReader::ReadRect() {
    TRect r;
    r.Left = ReadInteger();
    r.Top = ReadInteger();
    r.Right = ReadInteger();
    r.Bottom = ReadInteger();
    return r;
}

TColor TAnnotationReader::ReadColor() {
    return StoredColorOrder(static_cast<TColor>(ReadInteger()));
}

// The fields carry no names or separators, so they must be read in exactly the order they were
// written.
TFont TAnnotationReader::ReadFont() {
    TFont font;
    font.Color = ReadColor();
    font.Name = ReadString();
    font.Size = ReadInteger();
    font.Italic = ReadBoolean();
    font.Underline = ReadBoolean();
    font.StrikeOut = ReadBoolean();
    font.Bold = ReadBoolean();
    return font;
}
