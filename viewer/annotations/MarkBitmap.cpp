/*
 * Draws a mark's rendering stretched over a target rectangle by nearest-lower sampling, either
 * straight into a DIB or through a QPainter. When the bitmap is transparent, pixels of the key
 * colour are left out; in cmSrcAnd mode the rendering is ANDed with the destination. Also maps
 * system colours to RGB through the application palette, draws wrapped text without antialiasing
 * and picks a key colour from candidates.
 */
#include "viewer/annotations/MarkBitmap.h"

#include "imaging/DibGraphic.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace {

// Source index of target position X out of TargetSize, for a bitmap SourceSize wide.
int SourceIndex(int64_t X, int64_t TargetSize, int64_t SourceSize) {
    // Maps down by proportion in 64 bits: a 100-pixel source over a 200-pixel target sends X = 199
    // to 199 * 100 / 200 = 99.
    return static_cast<int>(X * SourceSize / TargetSize);
}

TColor PixelOf(const QImage& Image, int X, int Y) {
    // Reads a 32-bit pixel directly, so the image must already be RGB32; both callers convert it
    // first. Alpha is dropped.
    return reinterpret_cast<const QRgb*>(Image.constScanLine(Y))[X] & 0xFFFFFFu;
}

} // namespace

void DrawMarkBitmap(TDibGraphic& Dest, const TRect& Target, const TMarkBitmap& Bitmap,
                    TCopyMode Mode) {
    const int64_t tw = int64_t(Target.Right) - Target.Left;
    const int64_t th = int64_t(Target.Bottom) - Target.Top;
    // Nothing is drawn for an empty target, a null image or an empty destination.
    if (tw <= 0 || th <= 0 || Bitmap.Image.isNull() || Dest.IsEmpty())
        return;
    const QImage image = Bitmap.Image.convertToFormat(QImage::Format_RGB32);
    // The loop covers only the part of the target inside the destination, so pixels outside it are
    // never addressed.
    const int64_t x0 = std::max<int64_t>(Target.Left, 0);
    const int64_t y0 = std::max<int64_t>(Target.Top, 0);
    const int64_t x1 = std::min<int64_t>(Target.Right, Dest.Width());
    const int64_t y1 = std::min<int64_t>(Target.Bottom, Dest.Height());
    for (int64_t y = y0; y < y1; ++y) {
        const int sy = SourceIndex(y - Target.Top, th, image.height());
        for (int64_t x = x0; x < x1; ++x) {
            const TColor c = PixelOf(image, SourceIndex(x - Target.Left, tw, image.width()), sy);
            if (Bitmap.Transparent && c == (Bitmap.TransparentColor & 0xFFFFFFu))
                continue;
            const int dx = static_cast<int>(x), dy = static_cast<int>(y);
            // cmSrcAnd keeps only the bits set in both; any other mode copies.
            Dest.SetPixel(dx, dy, Mode == cmSrcAnd ? (c & Dest.GetPixel(dx, dy)) : c);
        }
    }
}

void DrawMarkBitmap(QPainter& Painter, const TRect& Target, const TMarkBitmap& Bitmap,
                    TCopyMode Mode, const QRect& Clip) {
    const int64_t tw = int64_t(Target.Right) - Target.Left;
    const int64_t th = int64_t(Target.Bottom) - Target.Top;
    if (tw <= 0 || th <= 0 || Bitmap.Image.isNull())
        return;
    // QRect's corner form includes both corners, hence Right - 1 and Bottom - 1 from the target's
    // exclusive edges.
    const QRect area =
        QRect(QPoint(Target.Left, Target.Top), QPoint(Target.Right - 1, Target.Bottom - 1))
            .intersected(Clip);
    if (area.isEmpty())
        return;
    const QImage image = Bitmap.Image.convertToFormat(QImage::Format_RGB32);
    const bool combine = Mode == cmSrcAnd;
    // AND: a key pixel becomes white, which leaves the destination as it is. Copy: a key
    // pixel becomes fully transparent and is composed over.
    QImage part(area.size(), combine ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    for (int y = 0; y < area.height(); ++y) {
        const int sy = SourceIndex(int64_t(area.top()) + y - Target.Top, th, image.height());
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            const TColor c = PixelOf(
                image, SourceIndex(int64_t(area.left()) + x - Target.Left, tw, image.width()), sy);
            const bool key = Bitmap.Transparent && c == (Bitmap.TransparentColor & 0xFFFFFFu);
            if (combine)
                line[x] = 0xFF000000u | (key ? 0xFFFFFFu : c);
            else
                line[x] = key ? 0u : (0xFF000000u | c);
        }
    }
    // Saving and restoring leaves the caller's composition mode as it was.
    Painter.save();
    Painter.setCompositionMode(combine ? QPainter::RasterOp_SourceAndDestination
                                       : QPainter::CompositionMode_SourceOver);
    Painter.drawImage(area.topLeft(), part);
    Painter.restore();
}

TColor ColorToRGB(TColor Color) {
    // A value with a zero high byte is already RGB; otherwise its low byte names a system colour
    // that is looked up in the palette.
    if ((Color & 0xFF000000u) == 0)
        return Color;
    // The application palette is used only under a GUI application; otherwise a default palette is
    // used.
    const QPalette palette = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                 ? QGuiApplication::palette()
                                 : QPalette();
    auto rgb = [](const QColor& C) { return TColor(C.rgb() & 0xFFFFFFu); };
    switch (Color & 0xFFu) {
    case 5: // window
        return rgb(palette.color(QPalette::Base));
    case 6:  // window frame
    case 8:  // window text
    case 18: // button text
    case 23: // info text
        return rgb(palette.color(QPalette::Text));
    case 4:  // menu
    case 15: // button face
        return rgb(palette.color(QPalette::Button));
    case 13: // highlight
        return rgb(palette.color(QPalette::Highlight));
    case 14: // highlight text
        return rgb(palette.color(QPalette::HighlightedText));
    default:
        // Any other system colour index gives black.
        return 0x000000;
    }
}

void DrawMarkText(QImage& Image, const QRect& Rect, const std::string& Text, const TFont& Font,
                  int PointSize) {
    QString text = QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
    // CRLF is replaced first so that it becomes one line break, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    QFont font(QString::fromUtf8(Font.Name.c_str()));
    font.setPointSize(std::clamp(PointSize, 1, 1000));
    font.setBold(Font.Bold);
    font.setItalic(Font.Italic);
    font.setUnderline(Font.Underline);
    font.setStrikeOut(Font.StrikeOut);
    // Antialiasing is off, so text pixels come out in the font colour alone, with no blends beside
    // a key colour.
    font.setStyleStrategy(QFont::NoAntialias);
    QPainter painter(&Image);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(0xFF000000u | ColorToRGB(Font.Color)));
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.drawText(Rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs,
                     text);
}

TColor PickKeyColor(std::initializer_list<TColor> Candidates, std::initializer_list<TColor> Avoid) {
    // Returns the first candidate not in Avoid; if every candidate is avoided, the first candidate
    // is returned.
    for (TColor c : Candidates)
        if (std::find(Avoid.begin(), Avoid.end(), c) == Avoid.end())
            return c;
    return *Candidates.begin();
}
