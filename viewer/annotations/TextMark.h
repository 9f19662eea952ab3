#pragma once

#include "viewer/annotations/GenericMark.h"

#include <string>

// Free text on a transparent background, in the font's own colour and size. MarkColor
// only chooses the key colour of the background.
class TTextMark : public TGenericMark {
public:
    explicit TTextMark(TObject* Owner);
    TMarkKind Kind() const override { return mkText; }

    const std::string& Text() const { return m_Text; }
    void SetText(const std::string& Value);
    const TFont& Font() const { return m_Font; }
    void SetFont(const TFont& Value);

    TMarkBitmap CreateBitmap() const override;
    void WriteMark(TAnnotationWriter& Writer) const override;
    void ReadMark(TAnnotationReader& Reader) override;

private:
    std::string m_Text = "Text";
    TFont m_Font;
};
