/*
 * Holds the rectangle mark's pen width, highlight and fill settings and builds its bitmap. Each
 * setter stores a new value and calls Changed only when it differs. CreateBitmap either fills a
 * solid image or paints four pen bands onto a transparent key-coloured image. CopyMode then
 * chooses AND or copy for drawing. WriteMark and ReadMark must keep the same order after the base
 * fields: Highlight, Filled, PenWidth.
 */
#include "viewer/annotations/RectangleMark.h"

#include "viewer/annotations/AnnotationReader.h"
#include "viewer/annotations/AnnotationWriter.h"

#include <QPainter>

#include <algorithm>

// Width is clamped so a zero or negative pen still covers one pixel. For example, C 10 with Width
// 4 gives First 8 and Count 4 (pixels 8 to 11), and Width 5 gives First 8 and Count 5.
TPenBand PenBand(int C, int Width) {
    const int w = std::clamp(Width, 1, 32767);
    return {C - w / 2, w};
}

TRectangleMark::TRectangleMark(TObject* Owner) : TGenericMark(Owner) {
    m_MarkColor = 0x00FF00; // lime
}

void TRectangleMark::SetPenWidth(int Value) {
    if (Value == m_PenWidth)
        return;
    m_PenWidth = Value;
    Changed();
}

void TRectangleMark::SetHighlight(bool Value) {
    if (Value == m_Highlight)
        return;
    m_Highlight = Value;
    Changed();
}

void TRectangleMark::SetFilled(bool Value) {
    if (Value == m_Filled)
        return;
    m_Filled = Value;
    Changed();
}

TMarkBitmap TRectangleMark::CreateBitmap() const {
    const TColor color = ColorToRGB(m_MarkColor);
    // Right and Bottom are inclusive, hence the + 1. Widening to 64 bits keeps the subtraction
    // from overflowing at extreme coordinates.
    const int64_t w = int64_t(MarkRect().Right) - MarkRect().Left + 1;
    const int64_t h = int64_t(MarkRect().Bottom) - MarkRect().Top + 1;
    TMarkBitmap bitmap;
    if (m_Filled) {
        bitmap.Image = NewMarkImage(w, h, color, DisplayResolution());
        return bitmap;
    }
    // An outline leaves its interior showing through, so the background is the key colour and the
    // bitmap is marked transparent.
    const TColor key = CommonKeyColor(m_MarkColor);
    bitmap.Image = NewMarkImage(w, h, key, DisplayResolution());
    bitmap.Transparent = true;
    bitmap.TransparentColor = key;
    // The outline of (0, 0, w, h), the pen centred on each edge.
    const int iw = bitmap.Image.width(), ih = bitmap.Image.height();
    const QColor pen = QColor::fromRgb(0xFF000000u | color);
    QPainter painter(&bitmap.Image);
    // Bands sit on coordinates 0 and width/height, so half of each pen falls outside the image and
    // is clipped. With width 4 on a 100-pixel-wide image, the left band covers -2..1 and the right
    // band covers 98..101, so only pixels 0–1 and 98–99 are painted.
    const TPenBand left = PenBand(0, m_PenWidth), right = PenBand(iw, m_PenWidth);
    const TPenBand top = PenBand(0, m_PenWidth), bottom = PenBand(ih, m_PenWidth);
    // The vertical bars are ih + top.Count tall, so they run from top.First to the end of the
    // bottom band.
    painter.fillRect(QRect(left.First, top.First, left.Count, ih + top.Count), pen);
    painter.fillRect(QRect(right.First, top.First, right.Count, ih + top.Count), pen);
    painter.fillRect(QRect(left.First, top.First, iw + left.Count, top.Count), pen);
    painter.fillRect(QRect(left.First, bottom.First, iw + left.Count, bottom.Count), pen);
    return bitmap;
}

void TRectangleMark::WriteMark(TAnnotationWriter& Writer) const {
    TGenericMark::WriteMark(Writer);
    Writer.WriteBoolean(m_Highlight);
    Writer.WriteBoolean(m_Filled);
    Writer.WriteInteger(m_PenWidth);
}

void TRectangleMark::ReadMark(TAnnotationReader& Reader) {
    TGenericMark::ReadMark(Reader);
    SetHighlight(Reader.ReadBoolean());
    SetFilled(Reader.ReadBoolean());
    SetPenWidth(Reader.ReadInteger());
}
