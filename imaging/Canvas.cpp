/*
 * TCanvas draws either onto a TDibGraphic's pixels or through a QPainter the caller owns. Every
 * drawing helper goes through PaintStep, which opens a session, sets the flip transform, aliasing
 * and composition mode, runs the drawing lambda and closes the session. Sessions nest by counting
 * m_PaintDepth. Only the outermost open builds a TSurface, and only the outermost close writes
 * changes back to the image. A true-colour image opened by PaintStep is painted in place through a
 * flipped view. Otherwise the painter works on a top-down copy, which is written back row by row
 * for true colour or pixel by pixel for palette images. StretchDibOnto and DibToQImage work on raw
 * pixels outside the painter.
 */
#include "imaging/Canvas.h"

#include "imaging/DibGraphic.h"
#include "imaging/Exceptions.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <cstring>

namespace {

// TColor keeps red in bits 16-23, green in 8-15 and blue in 0-7, so 0xFF8000 gives QColor(255,
// 128, 0).
QColor ToQColor(TColor C) { return QColor((C >> 16) & 0xFF, (C >> 8) & 0xFF, C & 0xFF); }

// cmSrcCopy and any other value fall through to CompositionMode_Source, which overwrites the
// destination instead of blending it.
QPainter::CompositionMode CompositionOf(TCopyMode Mode) {
    switch (Mode) {
    case cmSrcAnd: return QPainter::RasterOp_SourceAndDestination;
    case cmSrcInvert: return QPainter::RasterOp_SourceXorDestination;
    case cmSrcPaint: return QPainter::RasterOp_SourceOrDestination;
    case cmSrcCopy: break;
    }
    return QPainter::CompositionMode_Source;
}

// TRect excludes Right and Bottom, so {10, 20, 30, 25} becomes a 20x5 QRect at (10, 20).
QRect ToQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }

// These are the same raster operations applied to raw values, for StretchDibOnto, which works
// without a painter. cmSrcCopy returns Source unchanged.
uint32_t Combine(uint32_t Source, uint32_t Dest, TCopyMode Mode) {
    switch (Mode) {
    case cmSrcAnd: return Source & Dest;
    case cmSrcInvert: return Source ^ Dest;
    case cmSrcPaint: return Source | Dest;
    case cmSrcCopy: break;
    }
    return Source;
}

} // namespace

// What the painter draws on while a paint session is open: a flipped view of a
// true-colour buffer (Direct), or a top-down scratch copy written back at the end.
struct TCanvas::TSurface {
    // True when Image wraps the image's own bytes, so CloseSession has nothing to copy back.
    bool Direct = false;
    QImage Image;
    QImage Original; // palette formats: the scratch as it was before painting
    // Declared after Image, so on destruction the painter goes before the image it paints on.
    QPainter Painter;
};

TCanvas::TCanvas(TDibGraphic& Owner) : m_Owner(&Owner) {}

TCanvas::TCanvas(QPainter& Painter) : m_External(&Painter) {}

// Ends a painter left active, for instance by a missing EndPaint; nothing is written back to the
// image in that case.
TCanvas::~TCanvas() {
    if (m_Surface && m_Surface->Painter.isActive())
        m_Surface->Painter.end();
}

// BeginPaint never asks for the direct view, so callers always get a top-down image in picture
// coordinates. The cost is a copy back on the last EndPaint.
QPainter& TCanvas::BeginPaint() { return OpenSession(false); }

void TCanvas::EndPaint() { CloseSession(); }

// With an external painter, each open saves the painter state and each close restores it. With an
// owned image, only the first open builds a surface; inner opens return the same painter. Whatever
// Direct setting the outermost open chose therefore stays, so a PaintStep inside BeginPaint draws
// on the top-down copy.
QPainter& TCanvas::OpenSession(bool AllowDirect) {
    if (m_External) {
        ++m_PaintDepth;
        m_External->save();
        return *m_External;
    }
    if (m_PaintDepth++ > 0)
        return m_Surface->Painter;
    TDibGraphic& dib = *m_Owner;
    m_Surface = std::make_unique<TSurface>();
    const int width = dib.Width(), height = dib.Height();
    // Format_BGR888 matches the blue-green-red byte order of 24-bit DIB rows, and passing
    // BytesPerLine lets the view use the image's row padding. The view's rows run bottom-up, which
    // PaintStep undoes with its transform.
    if (dib.ImageFormat() == ifTrueColor && AllowDirect) {
        m_Surface->Direct = true;
        m_Surface->Image =
            QImage(dib.Bits(), width, height, dib.BytesPerLine(), QImage::Format_BGR888);
    } else if (dib.ImageFormat() == ifTrueColor) {
        m_Surface->Image = DibToQImage(dib);
    } else {
        m_Surface->Image = DibToQImage(dib);
        // Original lets CloseSession convert only the pixels that changed. Untouched pixels keep
        // their exact index, even where two palette entries share a colour.
        m_Surface->Original = m_Surface->Image.copy();
    }
    m_Surface->Painter.begin(&m_Surface->Image);
    // The depth counter is reset along with the surface, so the next call starts a fresh session
    // rather than returning a painter that never began.
    if (!m_Surface->Painter.isActive()) {
        m_Surface.reset();
        m_PaintDepth = 0;
        throw EOutOfResources("Out of resources");
    }
    return m_Surface->Painter;
}

void TCanvas::CloseSession() {
    // An EndPaint without a matching open does nothing.
    if (m_PaintDepth == 0)
        return;
    if (m_External) {
        --m_PaintDepth;
        m_External->restore();
        return;
    }
    if (--m_PaintDepth > 0)
        return;
    m_Surface->Painter.end();
    TDibGraphic& dib = *m_Owner;
    const QImage& now = m_Surface->Image;
    if (m_Surface->Direct) {
        // Drawn in place.
    } else if (dib.ImageFormat() == ifTrueColor) {
        // The scratch copy is BGR888, the same byte layout as the image rows, so each row goes
        // back as width * 3 bytes. This reverses the copy DibToQImage made.
        for (int y = 0; y < now.height(); ++y)
            std::memcpy(dib.ScanLine(y), now.constScanLine(y), static_cast<size_t>(now.width()) * 3);
    } else {
        const QImage& before = m_Surface->Original;
        for (int y = 0; y < now.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(now.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(before.constScanLine(y));
            // Both images are RGB32. Alpha is masked off, and SetPixel maps the remaining colour
            // through the image's converter to an index.
            for (int x = 0; x < now.width(); ++x)
                if (a[x] != b[x])
                    dib.SetPixel(x, y, a[x] & 0xFFFFFF);
        }
    }
    m_Surface.reset();
}

// psClear clears the pen before the table lookup, which is indexed in TPenStyle order. A width of
// 1 or less becomes Qt's cosmetic width 0, a one-pixel line at any transform.
void TCanvas::ApplyPen(QPainter& P) const {
    if (Pen.Style == psClear) {
        P.setPen(Qt::NoPen);
        return;
    }
    static const Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                           Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
    QPen pen(ToQColor(Pen.Color));
    pen.setWidth(Pen.Width <= 1 ? 0 : Pen.Width);
    pen.setStyle(kStyles[Pen.Style]);
    P.setPen(pen);
}

void TCanvas::ApplyBrush(QPainter& P) const {
    // The table is indexed in TBrushStyle declaration order, so bsClear maps to Qt::NoBrush.
    static const Qt::BrushStyle kStyles[] = {Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern,
                                             Qt::VerPattern, Qt::FDiagPattern, Qt::BDiagPattern,
                                             Qt::CrossPattern, Qt::DiagCrossPattern};
    P.setBrush(QBrush(ToQColor(Brush.Color), kStyles[Brush.Style]));
}

// Kind only changes the flip offset on the direct view. With height 100, a fill covering row 0 (y
// from 0 to 1) maps through y -> 100 - y to view rows 99 to 100, that is view row 99. A one-pixel
// stroke at y = 0 maps through y -> 99 - y to 99 as well. The catch restores the painter and
// closes the session before rethrowing, so a throwing Step leaves m_PaintDepth balanced.
void TCanvas::PaintStep(TStepKind Kind, const std::function<void(QPainter&)>& Step) {
    QPainter& painter = OpenSession(true);
    painter.save();
    try {
        if (m_Surface && m_Surface->Direct) {
            // The view holds the bottom row first. Fills map picture row y to view row
            // H - 1 - y through y -> H - y; aliased strokes sit on the pixel below
            // their coordinate, so they need y -> H - 1 - y.
            const int height = m_Surface->Image.height();
            painter.setTransform(QTransform(1, 0, 0, -1, 0, Kind == skStroke ? height - 1 : height));
        } else if (!m_External) {
            // An external painter keeps the transform its owner set, such as a widget or page
            // scale; an owned top-down copy starts from identity.
            painter.resetTransform();
        }
        // Without antialiasing, every touched pixel gets exactly the pen or brush colour, which
        // the palette write-back and the raster operations then map as they are.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setCompositionMode(CompositionOf(CopyMode));
        Step(painter);
    } catch (...) {
        painter.restore();
        CloseSession();
        throw;
    }
    painter.restore();
    CloseSession();
}

void TCanvas::MoveTo(int X, int Y) { PenPos = {X, Y}; }

// Pens of width 1 or less are cosmetic one-pixel strokes and need the stroke offset. Wider pens
// cover an area, so they take the fill mapping.
TCanvas::TStepKind TCanvas::StrokeKind() const { return Pen.Width <= 1 ? skStroke : skFill; }

void TCanvas::LineTo(int X, int Y) {
    PaintStep(StrokeKind(), [&](QPainter& p) {
        ApplyPen(p);
        p.drawLine(PenPos.X, PenPos.Y, X, Y);
    });
    // PenPos moves only after drawing, so the next LineTo continues from this end point.
    PenPos = {X, Y};
}

static QPolygon ToQPolygon(const std::vector<TPoint>& Points) {
    QPolygon polygon;
    for (const TPoint& point : Points)
        polygon << QPoint(point.X, point.Y);
    return polygon;
}

void TCanvas::Polyline(const std::vector<TPoint>& Points) {
    const QPolygon polygon = ToQPolygon(Points);
    PaintStep(StrokeKind(), [&](QPainter& p) {
        ApplyPen(p);
        p.drawPolyline(polygon);
    });
}

// The fill and the outline are separate steps, because each needs its own flip offset on the
// direct view. The fill is drawn first so the outline ends up on top.
void TCanvas::Polygon(const std::vector<TPoint>& Points) {
    const QPolygon polygon = ToQPolygon(Points);
    if (Brush.Style != bsClear)
        PaintStep(skFill, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            ApplyBrush(p);
            p.drawPolygon(polygon);
        });
    PaintStep(StrokeKind(), [&](QPainter& p) {
        ApplyPen(p);
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(polygon);
    });
}

void TCanvas::Rectangle(const TRect& R) {
    if (Brush.Style != bsClear)
        FillRect(R);
    FrameRect(R);
}

void TCanvas::Ellipse(const TRect& R) {
    // Width and height are one less, so with a cosmetic pen the outline's last pixel sits on Right
    // - 1 and Bottom - 1. For example, {0, 0, 10, 10} becomes QRect(0, 0, 9, 9), which covers
    // pixels 0 to 9.
    const QRect box(R.Left, R.Top, R.Right - R.Left - 1, R.Bottom - R.Top - 1);
    if (Brush.Style != bsClear)
        PaintStep(skFill, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            ApplyBrush(p);
            p.drawEllipse(box);
        });
    PaintStep(StrokeKind(), [&](QPainter& p) {
        ApplyPen(p);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box);
    });
}

void TCanvas::FillRect(const TRect& R) {
    if (Brush.Style == bsClear)
        return;
    PaintStep(skFill, [&](QPainter& p) {
        ApplyBrush(p);
        p.fillRect(ToQRect(R), p.brush());
    });
}

void TCanvas::FrameRect(const TRect& R) {
    PaintStep(StrokeKind(), [&](QPainter& p) {
        ApplyPen(p);
        p.setBrush(Qt::NoBrush);
        // As in Ellipse, the box is one pixel smaller, so the outline stays inside the exclusive
        // Right and Bottom.
        p.drawRect(R.Left, R.Top, R.Right - R.Left - 1, R.Bottom - R.Top - 1);
    });
}

static QFont ToQFont(const TFont& F) {
    QFont font(QString::fromStdString(F.Name));
    // A size of zero or less falls back to 10 points. NoAntialias keeps glyph pixels in pure
    // Font.Color for the same reason antialiasing is turned off in PaintStep.
    font.setPointSize(F.Size > 0 ? F.Size : 10);
    font.setBold(F.Bold);
    font.setItalic(F.Italic);
    font.setUnderline(F.Underline);
    font.setStrikeOut(F.StrikeOut);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
    const QString text = QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
    // The background box is the text's advance by the font's line height, starting at (X, Y). The
    // baseline goes at Y + ascent, so (X, Y) is the top-left corner. PenPos ends just past the
    // last glyph.
    PaintStep(skFill, [&](QPainter& p) {
        p.setFont(ToQFont(Font));
        const QFontMetrics metrics(p.font());
        if (Brush.Style != bsClear)
            p.fillRect(QRect(X, Y, metrics.horizontalAdvance(text), metrics.height()),
                       ToQColor(Brush.Color));
        p.setPen(ToQColor(Font.Color));
        p.drawText(QPoint(X, Y + metrics.ascent()), text);
        PenPos = {X + metrics.horizontalAdvance(text), Y};
    });
}

int TCanvas::TextWidth(const std::string& Text) {
    // TextWidth and TextHeight measure with the canvas Font and open no session. TextHeight
    // ignores its argument and returns the line height.
    return QFontMetrics(ToQFont(Font)).horizontalAdvance(QString::fromUtf8(Text.c_str()));
}

int TCanvas::TextHeight(const std::string&) { return QFontMetrics(ToQFont(Font)).height(); }

void TCanvas::StretchDraw(const TRect& Dest, const TDibGraphic& Graphic) {
    if (Graphic.IsEmpty())
        return;
    // Outside a session on an owned image, the copy is done pixel by pixel, so CopyMode works on
    // raw values, palette indices for palette images. Inside a session, or on a painter canvas,
    // the graphic becomes a QImage that QPainter draws with smoothing off, which gives a
    // nearest-neighbour stretch.
    if (m_Owner && m_PaintDepth == 0) {
        StretchDibOnto(Graphic, *m_Owner, Dest, CopyMode);
        return;
    }
    const QImage image = DibToQImage(Graphic);
    PaintStep(skFill, [&](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(ToQRect(Dest), image);
    });
}

void TCanvas::Draw(int X, int Y, const TDibGraphic& Graphic) {
    StretchDraw({X, Y, X + Graphic.Width(), Y + Graphic.Height()}, Graphic);
}

TColor TCanvas::GetPixel(int X, int Y) {
    if (m_Owner && m_PaintDepth == 0) {
        // Colours use only the low 24 bits, so 0xFFFFFFFF cannot be mistaken for a real pixel.
        if (X < 0 || Y < 0 || X >= m_Owner->Width() || Y >= m_Owner->Height())
            return 0xFFFFFFFF; // outside: no colour
        return m_Owner->GetPixel(X, Y);
    }
    // Inside a session the pixel comes from the surface, with y flipped on the direct view. A
    // painter canvas has no surface and always gets 0xFFFFFFFF.
    if (m_Surface)
        return m_Surface->Image.pixel(X, m_Surface->Direct ? m_Surface->Image.height() - 1 - Y : Y) &
               0xFFFFFF;
    return 0xFFFFFFFF;
}

void TCanvas::SetPixel(int X, int Y, TColor Color) {
    // Outside a session, writes go straight to the image and out-of-range points are dropped.
    // Inside one, a 1x1 fill in Source mode writes the colour whatever CopyMode is.
    if (m_Owner && m_PaintDepth == 0) {
        if (X >= 0 && Y >= 0 && X < m_Owner->Width() && Y < m_Owner->Height())
            m_Owner->SetPixel(X, Y, Color);
        return;
    }
    PaintStep(skFill, [&](QPainter& p) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(X, Y, 1, 1), ToQColor(Color));
    });
}

// A destination column x reads source column (x - R.Left) * sw / rw in 64-bit arithmetic,
// truncated. Stretching width 4 into 8 columns gives 0,0,1,1,2,2,3,3. Clipping to Dest skips
// positions but keeps R.Left and R.Top in the formula, so the visible part stays where the full
// stretch would put it.
void StretchDibOnto(const TDibGraphic& Source, TDibGraphic& Dest, const TRect& R, TCopyMode Mode) {
    const int64_t rw = int64_t(R.Right) - R.Left, rh = int64_t(R.Bottom) - R.Top;
    if (Source.IsEmpty() || Dest.IsEmpty() || rw <= 0 || rh <= 0)
        return;
    const int sw = Source.Width(), sh = Source.Height();
    const int x0 = std::max(R.Left, 0), x1 = static_cast<int>(std::min<int64_t>(R.Right, Dest.Width()));
    const int y0 = std::max(R.Top, 0), y1 = static_cast<int>(std::min<int64_t>(R.Bottom, Dest.Height()));
    if (x0 >= x1 || y0 >= y1)
        return;
    // The column map is the same for every row, so it is built once.
    std::vector<int> columns(static_cast<size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x)
        columns[static_cast<size_t>(x - x0)] = static_cast<int>((x - int64_t(R.Left)) * sw / rw);

    const bool palette = Dest.ImageFormat() != ifTrueColor;
    const bool sameLayout = Source.ImageFormat() == Dest.ImageFormat() && !palette && Mode == cmSrcCopy;
    for (int y = y0; y < y1; ++y) {
        const int sy = static_cast<int>((y - int64_t(R.Top)) * sh / rh);
        // The fast path needs both images true colour, cmSrcCopy, no horizontal scaling and no
        // clipping on the left. Rows then match byte for byte and copy with memcpy.
        if (sameLayout && rw == sw && x0 == R.Left) {
            std::memcpy(Dest.ScanLine(y) + x0 * 3, Source.ScanLine(sy) + (x0 - R.Left) * 3,
                        static_cast<size_t>(x1 - x0) * 3);
            continue;
        }
        for (int x = x0; x < x1; ++x) {
            const TColor color = Source.GetPixel(columns[static_cast<size_t>(x - x0)], sy);
            if (Mode == cmSrcCopy) {
                Dest.SetPixel(x, y, color);
            } else if (palette) {
                // Raster operations on a palette image combine the indices.
                const uint32_t index = static_cast<uint32_t>(Dest.ColorConverter()->RgbToIndex(color));
                // The combined index is masked to the image's bit count, so with 4 bits an OR or
                // XOR result stays within 0..15.
                Dest.SetPixelIndex(x, y, static_cast<int>(
                    Combine(index, static_cast<uint32_t>(Dest.GetPixelIndex(x, y)), Mode) &
                    ((1u << Dest.BitCount()) - 1)));
            } else {
                // The combined value is masked to 24 bits before it is stored as a colour.
                Dest.SetPixel(x, y, Combine(color, Dest.GetPixel(x, y), Mode) & 0xFFFFFF);
            }
        }
    }
}

// True-colour rows are copied byte for byte into BGR888. Palette images are expanded through a
// table of all 256 palette entries into RGB32. Masking each index with 0xFF keeps the lookup
// inside that table.
QImage DibToQImage(const TDibGraphic& Graphic) {
    const int width = Graphic.Width(), height = Graphic.Height();
    if (Graphic.ImageFormat() == ifTrueColor) {
        QImage image(width, height, QImage::Format_BGR888);
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), Graphic.ScanLine(y), static_cast<size_t>(width) * 3);
        return image;
    }
    QRgb colours[256];
    for (int i = 0; i < 256; ++i) {
        const TPaletteEntry& e = Graphic.LogPalette.palPalEntry[i];
        colours[i] = qRgb(e.peRed, e.peGreen, e.peBlue);
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = colours[Graphic.GetPixelIndex(x, y) & 0xFF];
    }
    return image;
}
