#pragma once

#include "viewer/annotations/GenericMark.h"

#include <string>

// A yellow note with a black drop shadow (2.5 % of its width) and its text, drawn at the
// font's size scaled by DisplayResolution / 72 so that notes read alike on every screen.
// Outside the note and its shadow the mark is transparent.
class TStickNoteMark : public TGenericMark {
public:
    explicit TStickNoteMark(TObject* Owner);
    TMarkKind Kind() const override { return mkStickNote; }

    const std::string& Text() const { return m_Text; }
    void SetText(const std::string& Value);
    const TFont& Font() const { return m_Font; }
    void SetFont(const TFont& Value);

    // The shadow's width in bitmap pixels for a bitmap Width pixels wide.
    static int ShadowWidth(int Width);
    // The point size the text is drawn at.
    int DrawnFontSize() const;

    TMarkBitmap CreateBitmap() const override;
    void WriteMark(TAnnotationWriter& Writer) const override;
    void ReadMark(TAnnotationReader& Reader) override;

private:
    std::string m_Text = "Stick Note";
    TFont m_Font;
};
