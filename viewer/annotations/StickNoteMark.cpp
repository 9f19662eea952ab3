/*
 * Holds the sticky-note mark's text and font and builds its bitmap. CreateBitmap picks a key
 * colour and fills the image with it. It paints a black shadow offset down and right, then the
 * note face, then the text inside the face. Text and font are written after the base fields and
 * read back in the same order. SetFont calls Changed even when the font is equal.
 */
#include "viewer/annotations/StickNoteMark.h"

#include "viewer/annotations/AnnotationReader.h"
#include "viewer/annotations/AnnotationWriter.h"

#include <QPainter>

namespace {
constexpr TColor kGrey = 0x808080;
}

TStickNoteMark::TStickNoteMark(TObject* Owner) : TGenericMark(Owner) {
    m_MarkColor = 0xFFFF00; // yellow
    m_Font.Name = "Arial";
    m_Font.Size = 12;
    m_Font.Color = 0x000000;
}

void TStickNoteMark::SetText(const std::string& Value) {
    if (Value == m_Text)
        return;
    m_Text = Value;
    Changed();
}

void TStickNoteMark::SetFont(const TFont& Value) {
    m_Font = Value;
    Changed();
}

// For example, Width 200 gives 200 * 0.025 = 5.
int TStickNoteMark::ShadowWidth(int Width) {
    return RoundEven(Width * 0.025);
}

int TStickNoteMark::DrawnFontSize() const {
    // For example, Size 12 at resolution 96 gives 12 * 96 / 72 = 16.
    return RoundEven(double(m_Font.Size) * DisplayResolution() / 72);
}

TMarkBitmap TStickNoteMark::CreateBitmap() const {
    const TColor note = ColorToRGB(m_MarkColor);
    // Grey, or white on a grey note; never the shadow's or the text's colour, whose
    // pixels would otherwise be left out.
    const TColor key = PickKeyColor({note == kGrey ? 0xFFFFFFu : kGrey, kGrey, 0xFFFFFF, 0xFEFEFE},
                                    {note, 0x000000, ColorToRGB(m_Font.Color)});
    TMarkBitmap bitmap;
    bitmap.Image =
        NewMarkImage(int64_t(MarkRect().Right) - MarkRect().Left + 1,
                     int64_t(MarkRect().Bottom) - MarkRect().Top + 1, key, DisplayResolution());
    bitmap.Transparent = true;
    bitmap.TransparentColor = key;
    const int w = bitmap.Image.width(), h = bitmap.Image.height();
    // The shadow covers (a, a) to the bottom-right corner and the face covers (0, 0, w - a, h -
    // a). This leaves an a-pixel black strip on the right and bottom, while the top-right and
    // bottom-left a-by-a corners keep the key colour.
    const int a = ShadowWidth(w);
    {
        // The painter is scoped so it ends before DrawMarkText paints the same image, since a
        // device takes one active painter at a time.
        QPainter painter(&bitmap.Image);
        painter.fillRect(QRect(a, a, w - a, h - a), QColor(0, 0, 0));
        painter.fillRect(QRect(0, 0, w - a, h - a), QColor::fromRgb(0xFF000000u | note));
    }
    // The text is confined to the face and does not cover the shadow.
    DrawMarkText(bitmap.Image, QRect(0, 0, w - a, h - a), m_Text, m_Font, DrawnFontSize());
    return bitmap;
}

void TStickNoteMark::WriteMark(TAnnotationWriter& Writer) const {
    TGenericMark::WriteMark(Writer);
    Writer.WriteString(m_Text);
    Writer.WriteFont(m_Font);
}

void TStickNoteMark::ReadMark(TAnnotationReader& Reader) {
    TGenericMark::ReadMark(Reader);
    SetText(Reader.ReadString());
    SetFont(Reader.ReadFont());
}
