/*
 * Appends each element to one growing string, with nothing between elements. Every value ends up
 * as WriteInteger's bracketed decimal, and strings, rectangles, colours and fonts are fixed
 * sequences of these, so a reader must take the same elements in the same order.
 */
#include "viewer/annotations/AnnotationWriter.h"

void TAnnotationWriter::WriteInteger(int32_t Value) {
    m_Text += '(';
    m_Text += std::to_string(Value);
    m_Text += ')';
}

void TAnnotationWriter::WriteString(const std::string& Value) {
    // The prefix is the byte count of Value, so a reader takes that many bytes whatever their
    // encoding; for example "abc" becomes "(3)abc".
    WriteInteger(static_cast<int32_t>(Value.size()));
    m_Text += Value;
}

void TAnnotationWriter::WriteRect(const TRect& Value) {
    WriteInteger(Value.Left);
    WriteInteger(Value.Top);
    WriteInteger(Value.Right);
    WriteInteger(Value.Bottom);
}

void TAnnotationWriter::WriteColor(TColor Value) {
    WriteInteger(static_cast<int32_t>(StoredColorOrder(Value)));
}

void TAnnotationWriter::WriteFont(const TFont& Value) {
    WriteColor(Value.Color);
    WriteString(Value.Name);
    WriteInteger(Value.Size);
    WriteBoolean(Value.Italic);
    WriteBoolean(Value.Underline);
    WriteBoolean(Value.StrikeOut);
    WriteBoolean(Value.Bold);
}
