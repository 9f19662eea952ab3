/*
 * Implements the line mark. CreateBitmap fills a key-coloured bitmap and draws one line in the
 * mark colour over it, and the key is made transparent so that only the line covers the image. Pen
 * width and direction are stored after the base fields.
 */
#include "viewer/annotations/LineMark.h"

#include "viewer/ControlResizer.h"
#include "viewer/annotations/AnnotationReader.h"
#include "viewer/annotations/AnnotationWriter.h"
#include "viewer/annotations/RectangleMark.h"

#include <QPainter>

#include <algorithm>

TLineMark::TLineMark(TObject* Owner) : TGenericMark(Owner) {
    m_MarkColor = 0x000080; // navy
}

void TLineMark::SetPenWidth(int Value) {
    if (Value == m_PenWidth)
        return;
    m_PenWidth = Value;
    Changed();
}

void TLineMark::SetLineDirection(uint8_t Value) {
    if (Value == m_LineDirection)
        return;
    m_LineDirection = Value;
    Changed();
}

TMarkBitmap TLineMark::CreateBitmap() const {
    // The key colour differs from the mark colour, so line pixels are never keyed out.
    const TColor key = CommonKeyColor(m_MarkColor);
    TMarkBitmap bitmap;
    bitmap.Image =
        NewMarkImage(int64_t(MarkRect().Right) - MarkRect().Left + 1,
                     int64_t(MarkRect().Bottom) - MarkRect().Top + 1, key, DisplayResolution());
    bitmap.Transparent = true;
    bitmap.TransparentColor = key;
    const int w = bitmap.Image.width(), h = bitmap.Image.height();
    // The straight lines sit at the resizer's box size from the edge, or at 5 when there is no
    // resizer.
    const int box = Resizer() ? Resizer()->BoxSize() : 5;
    const QColor color = QColor::fromRgb(0xFF000000u | ColorToRGB(m_MarkColor));
    QPainter painter(&bitmap.Image);
    switch (m_LineDirection) {
    case 0: {
        // The band's First and Count give the rows that the line fills for this pen width at that
        // position.
        const TPenBand band = PenBand(box, m_PenWidth);
        painter.fillRect(QRect(0, band.First, w, band.Count), color);
        break;
    }
    case 1: {
        const TPenBand band = PenBand(w - box, m_PenWidth);
        painter.fillRect(QRect(band.First, 0, band.Count, h), color);
        break;
    }
    case 2:
    case 3: {
        // Without antialiasing every pixel is either the mark colour or the key, so no blended
        // edge pixels survive the keying.
        painter.setRenderHint(QPainter::Antialiasing, false);
        // A pen width below 1 still draws a one-pixel line.
        painter.setPen(QPen(color, std::clamp(m_PenWidth, 1, 32767), Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        if (m_LineDirection == 2)
            painter.drawLine(0, 0, w, h);
        else
            painter.drawLine(0, h, w, 0);
        break;
    }
    default:
        break;
    }
    return bitmap;
}

void TLineMark::WriteMark(TAnnotationWriter& Writer) const {
    TGenericMark::WriteMark(Writer);
    // The direction is written as an integer, though it is held as a byte.
    Writer.WriteInteger(m_PenWidth);
    Writer.WriteInteger(m_LineDirection);
}

void TLineMark::ReadMark(TAnnotationReader& Reader) {
    TGenericMark::ReadMark(Reader);
    SetPenWidth(Reader.ReadInteger());
    // Stored as an integer, held as a byte: a value past 255 keeps its low byte.
    SetLineDirection(static_cast<uint8_t>(Reader.ReadInteger()));
}
