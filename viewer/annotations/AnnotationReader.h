#pragma once

#include "imaging/Canvas.h"
#include "imaging/Types.h"

#include <cstdint>
#include <string>

// Reads the elements that TAnnotationWriter writes, front to back. Every failure
// raises Exception:
//   "Invalid position in ReadInteger"  the string ends inside an element;
//   "( expected in ReadInteger"         an integer does not start with "(";
//   "'<text>' is not a valid integer value"  the text between the brackets is not a
//                                      32-bit decimal integer;
//   "Invalid length in ReadString"      a string announces a negative length.
// A string whose announced length runs past the end yields the bytes that are there;
// the next read then fails. Position only moves forward, so any input ends.
class TAnnotationReader {
public:
    explicit TAnnotationReader(const std::string& Text) : m_Text(Text) {}

    int32_t ReadInteger();
    bool ReadBoolean() { return ReadInteger() != 0; }
    std::string ReadString();
    TRect ReadRect();
    TColor ReadColor();
    TFont ReadFont();

    // Bytes consumed so far.
    size_t Position() const { return m_Position; }
    bool AtEnd() const { return m_Position >= m_Text.size(); }

private:
    const std::string& m_Text;
    size_t m_Position = 0;
};

// The platform's text-to-integer conversion: optional sign, decimal digits, 32 bits;
// anything else raises Exception "'<Text>' is not a valid integer value".
int32_t StrToInt(const std::string& Text);
