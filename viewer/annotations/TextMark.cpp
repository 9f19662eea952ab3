/*
 * Holds the free-text mark's text and font and builds its bitmap. CreateBitmap fills the whole
 * image with a key colour and draws the text across it, so only glyph pixels survive drawing. Text
 * and font are written after the base fields and read back in the same order. SetFont calls
 * Changed even when the font is equal.
 */
#include "viewer/annotations/TextMark.h"

#include "viewer/annotations/AnnotationReader.h"
#include "viewer/annotations/AnnotationWriter.h"

TTextMark::TTextMark(TObject* Owner) : TGenericMark(Owner) {
    m_MarkColor = 0xFFFF00; // yellow
    m_Font.Name = "Arial";
    m_Font.Size = 12;
    m_Font.Color = 0x000000;
}

void TTextMark::SetText(const std::string& Value) {
    if (Value == m_Text)
        return;
    m_Text = Value;
    Changed();
}

void TTextMark::SetFont(const TFont& Value) {
    m_Font = Value;
    Changed();
}

TMarkBitmap TTextMark::CreateBitmap() const {
    // The common key colour, unless the text has that colour: its pixels would vanish.
    const TColor common = CommonKeyColor(m_MarkColor);
    // The fallback is black when the common key is white and white otherwise, so the two
    // candidates always differ.
    const TColor key = PickKeyColor({common, common == 0xFFFFFF ? 0x000000u : 0xFFFFFFu},
                                    {ColorToRGB(m_Font.Color)});
    TMarkBitmap bitmap;
    bitmap.Image =
        NewMarkImage(int64_t(MarkRect().Right) - MarkRect().Left + 1,
                     int64_t(MarkRect().Bottom) - MarkRect().Top + 1, key, DisplayResolution());
    bitmap.Transparent = true;
    bitmap.TransparentColor = key;
    // The text is drawn at the font's own point size, not scaled by DisplayResolution as in the
    // sticky note.
    DrawMarkText(bitmap.Image, bitmap.Image.rect(), m_Text, m_Font, m_Font.Size);
    return bitmap;
}

void TTextMark::WriteMark(TAnnotationWriter& Writer) const {
    TGenericMark::WriteMark(Writer);
    Writer.WriteString(m_Text);
    Writer.WriteFont(m_Font);
}

void TTextMark::ReadMark(TAnnotationReader& Reader) {
    TGenericMark::ReadMark(Reader);
    SetText(Reader.ReadString());
    SetFont(Reader.ReadFont());
}
