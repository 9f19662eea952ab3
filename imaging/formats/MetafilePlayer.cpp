/*
 * Plays Windows and enhanced metafiles onto a QPainter. Parse checks the header kind and works out
 * the picture size in reference pixels. Play builds a TPlayer that walks the records in file
 * order, keeping a device state in TState, an object table and a stack of saved states. Records
 * that only set state update m_S, while drawing records first call Apply, which composes the
 * world, mapping and device transforms and sets the pen and brush. Reads go through TReader, so a
 * truncated record yields zeros instead of reading past the data. Fixed budgets cap the records,
 * objects, saves and glyph size.
 */
#include "imaging/formats/MetafilePlayer.h"

#include "imaging/Exceptions.h"
#include "imaging/formats/ReadLimits.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace metafile {

namespace {

// The first 32-bit word of a placeable Windows metafile, checked by Parse and PlayWindows.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr int kMaxEdge = 20000;                // pixels: a larger picture is not a picture

// Decode budgets. A file of a few megabytes can hold millions of tiny records; these keep
// the work and memory of one play in proportion to what a real picture needs.
constexpr size_t kMaxRecords = size_t(1) << 20;  // records played, drawing or not
constexpr size_t kMaxObjects = 65536;            // pens, brushes and fonts alive at once
constexpr size_t kMaxSavedStates = 1024;         // nested saves of the drawing state
constexpr double kMaxGlyphPixels = 4 * kMaxEdge; // text taller than this is not drawn

[[noreturn]] void NotValid() {
    throw EInvalidGraphic("Metafile is not valid");
}

// Bounds-checked little-endian reads over one record (or the whole file).
class TReader {
public:
    // Borrows the pointer, so the data must outlive the reader.
    TReader(const uint8_t* Data, size_t Size) : m_Data(Data), m_Size(Size) {}
    // Written as Count <= m_Size - At so that a huge At or Count cannot wrap the sum.
    bool Has(size_t At, size_t Count) const { return At <= m_Size && Count <= m_Size - At; }
    // A read out of range returns 0, so a truncated record decodes as zeros rather than failing.
    uint16_t U16(size_t At) const {
        return Has(At, 2) ? uint16_t(m_Data[At] | (m_Data[At + 1] << 8)) : 0;
    }
    uint8_t U8(size_t At) const { return Has(At, 1) ? m_Data[At] : 0; }
    int16_t I16(size_t At) const { return int16_t(U16(At)); }
    uint32_t U32(size_t At) const {
        return Has(At, 4) ? uint32_t(U16(At)) | (uint32_t(U16(At + 2)) << 16) : 0;
    }
    int32_t I32(size_t At) const { return int32_t(U32(At)); }
    float F32(size_t At) const {
        const uint32_t v = U32(At);
        float f;
        std::memcpy(&f, &v, 4);
        // NaN and infinity become 0, so transforms built from these values stay finite.
        return std::isfinite(f) ? f : 0.0f;
    }
    // Not checked here: callers test Has first.
    const uint8_t* At(size_t Offset) const { return m_Data + Offset; }
    size_t Size() const { return m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
};

// Red sits in the low byte, then green, then blue.
QColor ColorRef(uint32_t C) {
    return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF));
}

// A packed DIB (info header, colour table, pixels) as a 32-bit image; null when the
// data do not hold one.
QImage DibImage(const TReader& R, size_t InfoAt, size_t InfoSize, size_t BitsAt, size_t BitsSize) {
    if (!R.Has(InfoAt, InfoSize) || !R.Has(BitsAt, BitsSize) || InfoSize < 12)
        return {};
    const uint32_t headerSize = R.U32(InfoAt);
    int64_t width, height;
    int bits;
    uint32_t compression = 0, used = 0;
    int entryBytes = 4;
    // A 12-byte core header has 16-bit sizes and 3-byte colour entries, while a header of 40 bytes
    // or more has 32-bit sizes and 4-byte entries.
    if (headerSize == 12) {
        width = R.U16(InfoAt + 4);
        height = R.I16(InfoAt + 6);
        bits = R.U16(InfoAt + 10);
        entryBytes = 3;
    } else if (headerSize >= 40 && headerSize <= InfoSize) {
        width = R.I32(InfoAt + 4);
        height = R.I32(InfoAt + 8);
        bits = R.U16(InfoAt + 14);
        compression = R.U32(InfoAt + 16);
        used = R.U32(InfoAt + 32);
    } else {
        return {};
    }
    // A negative height marks rows stored top-down.
    const bool topDown = height < 0;
    height = std::llabs(height);
    if (width < 1 || height < 1 || width > kMaxEdge || height > kMaxEdge ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
        !(compression == 0 || (compression == 3 && bits >= 16)))
        return {};
    // A used count of zero or above the maximum means a full table: 8 bits give 256.
    const uint32_t entries =
        bits <= 8 ? ((used == 0 || used > (1u << bits)) ? 1u << bits : used) : 0;
    const size_t tableAt = InfoAt + headerSize;
    if (!R.Has(tableAt, size_t(entries) * entryBytes))
        return {};
    // Rows are padded to 4 bytes: width 10 at 4 bits gives (40 + 31) / 32 * 4 = 8 bytes.
    const int64_t stride = ((width * bits + 31) / 32) * 4;
    // Both edges are at most kMaxEdge, so this product cannot overflow 64 bits.
    if (stride * height > int64_t(BitsSize))
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = R.At(BitsAt + size_t(topDown ? y : height - 1 - y) * size_t(stride));
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bits <= 8) {
                const uint32_t index =
                    (row[x * bits / 8] >> (8 - bits - (x * bits) % 8)) & ((1u << bits) - 1);
                // An index beyond the table takes the last entry.
                const uint8_t* e = R.At(tableAt + std::min(index, entries - 1) * entryBytes);
                out[x] = qRgb(e[2], e[1], e[0]);
            } else if (bits == 16) {
                // 5-5-5 with red highest, each channel scaled so that 31 becomes 255.
                const uint16_t v = uint16_t(row[2 * x] | (row[2 * x + 1] << 8));
                out[x] = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31,
                              (v & 31) * 255 / 31);
            } else {
                const uint8_t* p = row + x * (bits / 8);
                out[x] = qRgb(p[2], p[1], p[0]);
            }
        }
    }
    return image;
}

// Only these three raster operations have a painter mode, and every other one draws the source
// over the destination.
QPainter::CompositionMode RopMode(uint32_t Rop) {
    switch (Rop) {
    case 0x8800C6: // SRCAND
        return QPainter::RasterOp_SourceAndDestination;
    case 0x660046: // SRCINVERT
        return QPainter::RasterOp_SourceXorDestination;
    case 0xEE0086: // SRCPAINT
        return QPainter::RasterOp_SourceOrDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// One entry of the object table. An okNone entry holds a slot but changes nothing when selected.
struct TObject {
    enum { okNone, okPen, okBrush, okFont } Kind = okNone;
    QPen Pen;
    QBrush Brush;
    QFont Font;
    int FontHeight = 0; // logical units; negative is the character height
};

// The device state as a metafile sees it, copied whole by each save. It starts with a black pen,
// white brush, opaque background and one-to-one mapping.
struct TState {
    QPen Pen{QColor(0, 0, 0)};
    QBrush Brush{QColor(255, 255, 255)};
    QFont Font;
    int FontHeight = 12;
    QColor TextColor{0, 0, 0};
    QColor BackColor{255, 255, 255};
    bool Opaque = true;
    uint32_t TextAlign = 0;
    Qt::FillRule Fill = Qt::OddEvenFill;
    // 1 maps logical units one to one, 2 to 6 are fixed units, 7 is isotropic and 8 anisotropic.
    int MapMode = 1;
    QPointF WindowOrg{0, 0}, WindowExt{1, 1}, ViewportOrg{0, 0}, ViewportExt{1, 1};
    QTransform World;
    QPointF Position;
};

class TPlayer {
public:
    TPlayer(const TPicture& Picture, QPainter& Painter) : m_Picture(Picture), m_P(Painter) {}

    // save and restore keep the caller's painter state, and the clip confines all drawing to the
    // picture.
    void Play() {
        m_P.save();
        m_P.setRenderHint(QPainter::Antialiasing, false);
        m_P.setClipRect(QRect(0, 0, m_Picture.Width, m_Picture.Height));
        // Width 0 is Qt's cosmetic one-pixel pen.
        m_S.Pen.setWidth(0);
        if (m_Picture.Enhanced)
            PlayEnhanced();
        else
            PlayWindows();
        m_P.restore();
    }

private:
    // ---- state to painter

    void Apply() {
        // Mode 1 only shifts the window origin onto the viewport origin.
        QTransform mapping;
        if (m_S.MapMode == 1) {
            mapping.translate(m_S.ViewportOrg.x() - m_S.WindowOrg.x(),
                              m_S.ViewportOrg.y() - m_S.WindowOrg.y());
        } else {
            double sx, sy;
            // Modes 7 and 8 scale the window extent onto the viewport extent: window 100 x 50 on
            // viewport 200 x 200 gives 2 and 4, and isotropic mode uses 2 on both. A zero window
            // extent keeps scale 1.
            if (m_S.MapMode >= 7) {
                sx = m_S.WindowExt.x() != 0 ? m_S.ViewportExt.x() / m_S.WindowExt.x() : 1;
                sy = m_S.WindowExt.y() != 0 ? m_S.ViewportExt.y() / m_S.WindowExt.y() : 1;
                if (m_S.MapMode == 7) { // isotropic: the smaller scale on both axes
                    const double s = std::min(std::fabs(sx), std::fabs(sy));
                    sx = std::copysign(s, sx);
                    sy = std::copysign(s, sy);
                }
            } else {
                // Fixed units: 0.1 mm, 0.01 mm, 0.01 in, 0.001 in, 1/1440 in; y runs up.
                static const double unitsPerInch[] = {0, 0, 254, 2540, 100, 1000, 1440};
                // Records clamp MapMode into 1..8, so here it is 2..6 and indexes the table: mode
                // 6 maps 1440 units onto kReferenceDpi pixels.
                sx = kReferenceDpi / unitsPerInch[m_S.MapMode];
                sy = -sx;
            }
            mapping = QTransform(sx, 0, 0, sy, m_S.ViewportOrg.x() - m_S.WindowOrg.x() * sx,
                                 m_S.ViewportOrg.y() - m_S.WindowOrg.y() * sy);
        }
        // Qt composes left to right on row vectors, so the world transform applies first, then the
        // mapping, then the frame-to-picture device transform.
        m_P.setTransform(m_S.World * mapping * m_Device);
        m_P.setPen(m_S.Pen);
        m_P.setBrush(m_S.Brush);
    }

    // Normalises corners given in either order.
    QRectF Box(double L, double T, double R, double B) const {
        return QRectF(QPointF(std::min(L, R), std::min(T, B)),
                      QPointF(std::max(L, R), std::max(T, B)));
    }

    void SelectObject(uint32_t Index) {
        // A set high bit marks a stock object: 0 to 4 are brushes from white to black, 5 the null
        // brush, 6 and 7 white and black pens, and 8 the null pen. Other stock objects change
        // nothing.
        if (Index & 0x80000000u) {
            switch (Index & 0x7FFFFFFF) {
            case 0:
                m_S.Brush = QBrush(Qt::white);
                break;
            case 1:
                m_S.Brush = QBrush(QColor(0xC0, 0xC0, 0xC0));
                break;
            case 2:
                m_S.Brush = QBrush(QColor(0x80, 0x80, 0x80));
                break;
            case 3:
                m_S.Brush = QBrush(QColor(0x40, 0x40, 0x40));
                break;
            case 4:
                m_S.Brush = QBrush(Qt::black);
                break;
            case 5:
                m_S.Brush = QBrush(Qt::NoBrush);
                break;
            case 6:
                m_S.Pen = QPen(Qt::white, 0);
                break;
            case 7:
                m_S.Pen = QPen(Qt::black, 0);
                break;
            case 8:
                m_S.Pen = QPen(Qt::NoPen);
                break;
            default:
                break;
            }
            return;
        }
        // An unknown index selects nothing.
        const auto it = m_Objects.find(Index);
        if (it == m_Objects.end())
            return;
        const TObject& o = it->second;
        if (o.Kind == TObject::okPen)
            m_S.Pen = o.Pen;
        else if (o.Kind == TObject::okBrush)
            m_S.Brush = o.Brush;
        else if (o.Kind == TObject::okFont) {
            m_S.Font = o.Font;
            m_S.FontHeight = o.FontHeight;
        }
    }

    static QPen MakePen(uint32_t Style, int Width, uint32_t Color) {
        // The style is in the low four bits, and 5 is the null pen.
        if ((Style & 0xF) == 5)
            return QPen(Qt::NoPen);
        // Widths up to 1 become cosmetic pens, one device pixel wide at any scale.
        QPen pen(ColorRef(Color), Width <= 1 ? 0 : Width);
        static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                              Qt::DashDotLine, Qt::DashDotDotLine};
        // Styles above 5 keep the solid line.
        if ((Style & 0xF) < 5)
            pen.setStyle(styles[Style & 0xF]);
        return pen;
    }

    static QBrush MakeBrush(uint32_t Style, uint32_t Color, uint32_t Hatch) {
        // Style 1 is hollow and 2 is hatched with six patterns, where an unknown hatch fills
        // solid. Every other style, pattern brushes included, fills solid with the colour.
        if (Style == 1)
            return QBrush(Qt::NoBrush);
        if (Style == 2) {
            static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                     Qt::FDiagPattern, Qt::BDiagPattern,
                                                     Qt::CrossPattern, Qt::DiagCrossPattern};
            return QBrush(ColorRef(Color), Hatch < 6 ? hatches[Hatch] : Qt::SolidPattern);
        }
        return QBrush(ColorRef(Color));
    }

    static TObject MakeFont(int Height, int Weight, bool Italic, bool Underline, bool StrikeOut,
                            const QString& Face) {
        TObject o;
        o.Kind = TObject::okFont;
        // A height of 0 takes 12, and a weight of 600 or more is bold.
        o.FontHeight = Height == 0 ? 12 : Height;
        o.Font = QFont(Face.isEmpty() ? QStringLiteral("Sans") : Face);
        o.Font.setWeight(Weight >= 600 ? QFont::Bold : QFont::Normal);
        o.Font.setItalic(Italic);
        o.Font.setUnderline(Underline);
        o.Font.setStrikeOut(StrikeOut);
        return o;
    }

    // The lowest free slot of a Windows metafile's object table: slots given back below
    // the highest one ever used, else the next above it.
    uint32_t FreeSlot() {
        // The set is ordered, so the lowest freed slot comes first. With 0, 1 and 2 in use and 1
        // deleted, the next object takes 1 and the one after it takes 3.
        if (!m_FreeSlots.empty()) {
            const uint32_t slot = *m_FreeSlots.begin();
            m_FreeSlots.erase(m_FreeSlots.begin());
            return slot;
        }
        return m_NextSlot++;
    }

    // Stores O in a new slot of the object table; a full table creates nothing, as a
    // device out of handles would.
    void AddWindowsObject(const TObject& O) {
        // A dropped object uses up no slot, since FreeSlot is not called.
        if (m_Objects.size() < kMaxObjects)
            m_Objects[FreeSlot()] = O;
    }

    // Only slots that held an object go back to the free set, so deleting twice cannot list a slot
    // twice.
    void DeleteWindowsObject(uint32_t Index) {
        if (m_Objects.erase(Index) != 0)
            m_FreeSlots.insert(Index);
    }

    void SetEnhancedObject(uint32_t Index, const TObject& O) {
        // Replacing an existing index is allowed even when the table is full, as it does not grow
        // the table.
        if (m_Objects.size() < kMaxObjects || m_Objects.count(Index) != 0)
            m_Objects[Index] = O;
    }

    void SaveState() {
        // Saves beyond the limit are dropped silently.
        if (m_Saved.size() < kMaxSavedStates)
            m_Saved.push_back(m_S);
    }

    void RestoreState(int N) {
        // A negative N counts back from the newest save, and a positive N is a 1-based depth. With
        // three saves, -1 restores the third and 1 the first. The restored entry and every save
        // above it are popped, and an N out of range changes nothing.
        const int64_t index = N < 0 ? int64_t(m_Saved.size()) + N : int64_t(N) - 1;
        if (index >= 0 && index < int64_t(m_Saved.size())) {
            m_S = m_Saved[size_t(index)];
            m_Saved.resize(size_t(index));
        }
    }

    void Text(QPointF At, const QString& S) {
        // Fonts exist only in a GUI application; a command-line reader draws the
        // picture without its text rather than stopping the process.
        if (S.isEmpty() || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
            return;
        Apply();
        // FontHeight 20 gives a 16-unit font and -20 gives 20, in logical units that the painter
        // transform then scales.
        QFont font = m_S.Font;
        // Negative heights are character heights; positive ones cell heights.
        const double height =
            std::max(1.0, std::fabs(double(m_S.FontHeight)) * (m_S.FontHeight > 0 ? 4 : 5) / 5);
        // A glyph far taller than any picture would only keep the rasterizer busy.
        const QTransform& t = m_P.transform();
        // The square root of the transform's determinant is its average linear scale, so this is
        // the glyph height in device pixels.
        const double onDevice =
            height * std::sqrt(std::fabs(t.m11() * t.m22() - t.m12() * t.m21()));
        // Written as a negated test so that a NaN height is skipped as well.
        if (!(height <= kMaxGlyphPixels && onDevice <= kMaxGlyphPixels))
            return;
        font.setPixelSize(int(std::lround(height)));
        m_P.setFont(font);
        const QFontMetricsF metrics(font);
        const double width = metrics.horizontalAdvance(S);
        double x = At.x(), y = At.y();
        // Bit 1 is update-current-position: text starts at the current position rather than at its
        // reference point.
        if (m_S.TextAlign & 1) // TA_UPDATECP
            At = m_S.Position, x = At.x(), y = At.y();
        // Bits 2 and 4 select right (2) or centre (6) alignment, while the left default leaves x
        // alone.
        if ((m_S.TextAlign & 6) == 6)
            x -= width / 2;
        else if (m_S.TextAlign & 2)
            x -= width;
        // drawText puts the baseline at y, so top alignment (0) moves down by the ascent and
        // bottom alignment (8) moves up by the descent. Baseline alignment (24) leaves y as it is.
        if ((m_S.TextAlign & 24) == 0)
            y += metrics.ascent();
        else if ((m_S.TextAlign & 24) == 8)
            y -= metrics.descent();
        // Opaque mode fills the text box with the background colour first.
        if (m_S.Opaque)
            m_P.fillRect(QRectF(x, y - metrics.ascent(), width, metrics.height()), m_S.BackColor);
        m_P.setPen(m_S.TextColor);
        m_P.drawText(QPointF(x, y), S);
        if (m_S.TextAlign & 1)
            m_S.Position.setX(m_S.Position.x() + width);
    }

    void Bitmap(const QImage& Image, const QRectF& Dest, const QRectF& Source, uint32_t Rop) {
        Apply();
        // With no image, only the brush or a constant colour can be used, as in pattern blits; any
        // other operation draws nothing.
        if (Image.isNull()) {
            if (Rop == 0x00F00021) // PATCOPY
                m_P.fillRect(Dest, m_S.Brush);
            else if (Rop == 0x00000042) // BLACKNESS
                m_P.fillRect(Dest, Qt::black);
            else if (Rop == 0x00FF0062) // WHITENESS
                m_P.fillRect(Dest, Qt::white);
            return;
        }
        m_P.setCompositionMode(RopMode(Rop));
        m_P.drawImage(Dest, Image, Source);
        // Reset so that later drawing is not combined by the raster operation.
        m_P.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    void Poly(const QPolygonF& Points,
              int Kind) { // 0 line, 1 polygon, 2 bezier, 3 line-to, 4 bezier-to
        if (Points.isEmpty())
            return;
        Apply();
        // Polygons are filled with the current fill rule, while polylines and Béziers are stroked
        // only.
        if (Kind == 1) {
            m_P.drawPolygon(Points, m_S.Fill);
        } else if (Kind == 0 || Kind == 3) {
            QPolygonF line = Points;
            // Line-to segments start at the current position and leave it on the last point.
            if (Kind == 3)
                line.prepend(m_S.Position);
            m_P.drawPolyline(line);
            if (Kind == 3)
                m_S.Position = Points.back();
        } else {
            // After the start point, Béziers take control, control, end triples, so seven points
            // make two curves. Bézier-to starts at the current position, so all of its points form
            // triples. Leftover points are ignored.
            QPainterPath path(Kind == 4 ? m_S.Position : Points[0]);
            for (int i = Kind == 4 ? 0 : 1; i + 2 < Points.size(); i += 3)
                path.cubicTo(Points[i], Points[i + 1], Points[i + 2]);
            // strokePath uses only the pen, so curves are never filled.
            m_P.strokePath(path, m_S.Pen);
            if (Kind == 4)
                m_S.Position = Points.back();
        }
    }

    // ---- enhanced metafiles

    QPolygonF PointsL(const TReader& R, size_t At, uint32_t Count) const {
        // A count beyond the record yields no points, so the record draws nothing.
        QPolygonF p;
        if (!R.Has(At, size_t(Count) * 8))
            return p;
        for (uint32_t i = 0; i < Count; ++i)
            p << QPointF(R.I32(At + 8 * i), R.I32(At + 8 * i + 4));
        return p;
    }
    QPolygonF PointsS(const TReader& R, size_t At, uint32_t Count) const {
        QPolygonF p;
        if (!R.Has(At, size_t(Count) * 4))
            return p;
        for (uint32_t i = 0; i < Count; ++i)
            p << QPointF(R.I16(At + 4 * i), R.I16(At + 4 * i + 2));
        return p;
    }

    void PlayEnhanced() {
        // In the header the frame sits at 24..36, the device size in pixels at 72 and 76, and the
        // size in millimetres at 80 and 84.
        const TReader file(m_Picture.Data.data(), m_Picture.Data.size());
        // The frame (0.01 mm) in reference-device pixels maps onto the picture.
        const double pxPerMmX =
            file.I32(80) > 0 ? double(file.I32(72)) / file.I32(80) : kReferenceDpi / 25.4;
        const double pxPerMmY =
            file.I32(84) > 0 ? double(file.I32(76)) / file.I32(84) : kReferenceDpi / 25.4;
        // 1920 pixels over 508 mm give 3.78 pixels per mm, so a frame starting at 1000 (10 mm)
        // begins at 37.8 pixels.
        const double left = file.I32(24) * pxPerMmX / 100, top = file.I32(28) * pxPerMmY / 100;
        double w = (double(file.I32(32)) - file.I32(24)) * pxPerMmX / 100;
        double h = (double(file.I32(36)) - file.I32(28)) * pxPerMmY / 100;
        // A frame within a pixel of the picture is the picture: no resampling.
        const double sx = std::fabs(w - m_Picture.Width) < 1 || w <= 0 ? 1 : m_Picture.Width / w;
        const double sy = std::fabs(h - m_Picture.Height) < 1 || h <= 0 ? 1 : m_Picture.Height / h;
        // Moves the frame's corner to (0, 0) and scales the frame onto the picture.
        m_Device = QTransform(sx, 0, 0, sy, -left * sx, -top * sy);

        size_t at = 0;
        // The walk stops at the end-of-file record, at a size under 8, unaligned or past the data,
        // or after kMaxRecords records.
        for (size_t played = 0; played < kMaxRecords && file.Has(at, 8); ++played) {
            const uint32_t type = file.U32(at);
            const uint32_t size = file.U32(at + 4);
            if (size < 8 || size % 4 != 0 || !file.Has(at, size))
                break;
            // Each record gets its own reader, so field reads cannot run into the next record.
            const TReader r(file.At(at), size);
            if (type == 14) // EOF
                break;
            // The header record, type 1, reaches the default case and changes nothing.
            Enhanced(type, r);
            at += size;
        }
    }

    void Enhanced(uint32_t Type, const TReader& R) {
        switch (Type) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 6: { // poly-Bezier, polygon, polyline, Bezier-to, line-to
            // Indexed by type: 2 poly-Bézier, 3 polygon, 4 polyline, 5 Bézier-to, 6 line-to. The
            // count sits at 24 after the bounds, and 32-bit points start at 28.
            static const int kinds[] = {0, 0, 2, 1, 0, 4, 3};
            Poly(PointsL(R, 28, R.U32(24)), kinds[Type]);
            break;
        }
        case 85:
        case 86:
        case 87:
        case 88:
        case 89: {
            // The same five records with 16-bit points, indexed from type 85.
            static const int kinds[] = {2, 1, 0, 4, 3};
            Poly(PointsS(R, 28, R.U32(24)), kinds[Type - 85]);
            break;
        }
        case 7:
        case 8:
        case 90:
        case 91: { // poly-polyline, poly-polygon
            const uint32_t polys = R.U32(24), total = R.U32(28);
            const bool shortPoints = Type >= 90;
            // Per-polygon counts sit at 32, followed by all the points.
            if (!R.Has(32, size_t(polys) * 4))
                break;
            size_t pointsAt = 32 + size_t(polys) * 4;
            const QPolygonF all =
                shortPoints ? PointsS(R, pointsAt, total) : PointsL(R, pointsAt, total);
            int start = 0;
            QPainterPath path;
            path.setFillRule(m_S.Fill);
            for (uint32_t i = 0; i < polys; ++i) {
                const int n = int(R.U32(32 + 4 * i));
                // A count that overruns the points stops the loop, but polygons already added are
                // still drawn.
                if (n < 0 || start + n > all.size())
                    break;
                const QPolygonF part = all.mid(start, n);
                start += n;
                // Polygons gather in one path drawn once, so the fill rule can make holes between
                // them, while polylines are drawn one by one.
                if (Type == 8 || Type == 91)
                    path.addPolygon(part), path.closeSubpath();
                else
                    Poly(part, 0);
            }
            if (Type == 8 || Type == 91) {
                Apply();
                m_P.drawPath(path);
            }
            break;
        }
        case 9:
            m_S.WindowExt = QPointF(R.I32(8), R.I32(12));
            break;
        case 10:
            m_S.WindowOrg = QPointF(R.I32(8), R.I32(12));
            break;
        case 11:
            m_S.ViewportExt = QPointF(R.I32(8), R.I32(12));
            break;
        case 12:
            m_S.ViewportOrg = QPointF(R.I32(8), R.I32(12));
            break;
        case 15: // SETPIXELV
            Apply();
            m_P.fillRect(QRectF(R.I32(8), R.I32(12), 1, 1), ColorRef(R.U32(16)));
            break;
        case 17:
            // Clamped so that Apply can index its unit table.
            m_S.MapMode = std::clamp(int(R.U32(8)), 1, 8);
            break;
        case 18:
            // Mode 2 is opaque; any other value is transparent.
            m_S.Opaque = R.U32(8) == 2;
            break;
        case 19:
            m_S.Fill = R.U32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
            break;
        case 22:
            m_S.TextAlign = R.U32(8);
            break;
        case 24:
            m_S.TextColor = ColorRef(R.U32(8));
            break;
        case 25:
            m_S.BackColor = ColorRef(R.U32(8));
            break;
        case 27:
            m_S.Position = QPointF(R.I32(8), R.I32(12));
            break;
        case 33:
            SaveState();
            break;
        case 34: // RESTOREDC, relative
            RestoreState(R.I32(8));
            break;
        case 35:
        case 36: { // SET/MODIFYWORLDTRANSFORM
            const QTransform x(R.F32(8), R.F32(12), R.F32(16), R.F32(20), R.F32(24), R.F32(28));
            // SET always replaces the transform. MODIFY mode 1 resets it to identity, 2 applies
            // the new transform before the old one, 3 after it, and 4 replaces it; other modes
            // change nothing.
            const uint32_t mode = Type == 35 ? 4 : R.U32(32);
            if (mode == 1)
                m_S.World = QTransform();
            else if (mode == 2)
                m_S.World = x * m_S.World;
            else if (mode == 3)
                m_S.World = m_S.World * x;
            else if (mode == 4)
                m_S.World = x;
            break;
        }
        case 37:
            SelectObject(R.U32(8));
            break;
        case 38: { // CREATEPEN
            TObject o;
            o.Kind = TObject::okPen;
            // Style at 12, the width point's x at 16 (its y is not read), colour at 24.
            o.Pen = MakePen(R.U32(12), R.I32(16), R.U32(24));
            SetEnhancedObject(R.U32(8), o);
            break;
        }
        case 95: { // EXTCREATEPEN
            TObject o;
            o.Kind = TObject::okPen;
            // Extended pens carry their style, width and colour at 28, 32 and 40.
            o.Pen = MakePen(R.U32(28), int(R.U32(32)), R.U32(40));
            SetEnhancedObject(R.U32(8), o);
            break;
        }
        case 39: { // CREATEBRUSHINDIRECT
            TObject o;
            o.Kind = TObject::okBrush;
            o.Brush = MakeBrush(R.U32(12), R.U32(16), R.U32(20));
            SetEnhancedObject(R.U32(8), o);
            break;
        }
        case 82: { // EXTCREATEFONTINDIRECTW
            QString face;
            // Up to 32 UTF-16 units, ending at the first zero.
            for (size_t i = 0; i < 32 && R.Has(40 + 2 * i, 2) && R.U16(40 + 2 * i) != 0; ++i)
                face += QChar(R.U16(40 + 2 * i));
            SetEnhancedObject(R.U32(8), MakeFont(R.I32(12), R.I32(28), R.U8(32) != 0, R.U8(33) != 0,
                                                 R.U8(34) != 0, face));
            break;
        }
        case 40:
            // Enhanced indices are chosen by the file, so deleting just removes the entry.
            m_Objects.erase(R.U32(8));
            break;
        case 42:
        case 43: { // ELLIPSE, RECTANGLE
            Apply();
            const QRectF box = Box(R.I32(8), R.I32(12), R.I32(16), R.I32(20));
            if (Type == 42)
                m_P.drawEllipse(box);
            else
                m_P.drawRect(box);
            break;
        }
        case 44: // ROUNDRECT
            Apply();
            // The corner ellipse's width and height are halved into radii.
            m_P.drawRoundedRect(Box(R.I32(8), R.I32(12), R.I32(16), R.I32(20)), R.I32(24) / 2.0,
                                R.I32(28) / 2.0);
            break;
        case 54: { // LINETO
            Apply();
            const QPointF to(R.I32(8), R.I32(12));
            m_P.drawLine(m_S.Position, to);
            m_S.Position = to;
            break;
        }
        case 76:
        case 77: { // BITBLT, STRETCHBLT
            // The destination as x, y, width and height. The raster operation is at 40, the source
            // origin at 44 and 48, and the info header and bits are located by offset and size
            // from 84.
            const QRectF dest(R.I32(24), R.I32(28), R.I32(32), R.I32(36));
            const QImage image = DibImage(R, R.U32(84), R.U32(88), R.U32(92), R.U32(96));
            // A BitBlt copies 1:1, so its source takes the destination size, while a StretchBlt
            // carries its own. A record with no bitmap reaches Bitmap with a null image and fills
            // by raster operation.
            const double cx = Type == 77 ? R.I32(100) : dest.width();
            const double cy = Type == 77 ? R.I32(104) : dest.height();
            Bitmap(image, dest, QRectF(R.I32(44), R.I32(48), cx, cy), R.U32(40));
            break;
        }
        case 80: { // SETDIBITSTODEVICE
            const QImage image = DibImage(R, R.U32(48), R.U32(52), R.U32(56), R.U32(60));
            const QRectF source(R.I32(32), R.I32(36), R.I32(40), R.I32(44));
            // Drawn unscaled with the copy operation.
            Bitmap(image, QRectF(R.I32(24), R.I32(28), source.width(), source.height()), source,
                   0xCC0020);
            break;
        }
        case 81: { // STRETCHDIBITS
            const QImage image = DibImage(R, R.U32(48), R.U32(52), R.U32(56), R.U32(60));
            // The destination size is at 72 and 76 and the raster operation at 68, the layout the
            // writer in MetafileGraphic emits.
            Bitmap(image, QRectF(R.I32(24), R.I32(28), R.I32(72), R.I32(76)),
                   QRectF(R.I32(32), R.I32(36), R.I32(40), R.I32(44)), R.U32(68));
            break;
        }
        case 84: { // EXTTEXTOUTW: the text record after the bounds and scales
            const uint32_t count = R.U32(44), offset = R.U32(48);
            // The cap bounds the string built below, and the offset counts from the record start.
            if (count > 100000 || !R.Has(offset, size_t(count) * 2))
                break;
            QString s;
            for (uint32_t i = 0; i < count; ++i)
                s += QChar(R.U16(offset + 2 * i));
            Text(QPointF(R.I32(36), R.I32(40)), s);
            break;
        }
        default:
            break;
        }
    }

    // ---- Windows metafiles

    void PlayWindows() {
        const TReader file(m_Picture.Data.data(), m_Picture.Data.size());
        size_t at = 0;
        // Anisotropic mapping from the window onto a viewport of the picture's size. The placeable
        // bounding box, or the picture extent for plain files, then fills the picture.
        m_S.MapMode = 8;
        m_S.ViewportExt = QPointF(m_Picture.Width, m_Picture.Height);
        if (file.U32(0) == kPlaceableKey) {
            const int l = file.I16(6), t = file.I16(8), r = file.I16(10), b = file.I16(12);
            m_S.WindowOrg = QPointF(l, t);
            m_S.WindowExt = QPointF(r - l, b - t);
            // The placeable header takes 22 bytes before the Windows header.
            at = 22;
        } else {
            m_S.WindowExt = QPointF(m_Picture.Width, m_Picture.Height);
        }
        // The header's size field, in 16-bit words, skips to the first record: 9 words skip 18
        // bytes.
        at += size_t(file.U16(at + 2)) * 2; // the header
        for (size_t played = 0; played < kMaxRecords && file.Has(at, 6); ++played) {
            const uint64_t words = file.U32(at);
            const uint16_t function = file.U16(at + 4);
            // A zero function is the end record, and sizes under three words cannot hold a record
            // header.
            if (function == 0 || words < 3 || !file.Has(at, words * 2))
                break;
            Windows(function, TReader(file.At(at), size_t(words) * 2));
            // The size is in 16-bit words, read as 64-bit so that doubling it cannot wrap.
            at += words * 2;
        }
    }

    void Windows(uint16_t Function, const TReader& R) {
        // Parameters start at byte 6 and are 16-bit words, often in reverse order.
        auto w = [&](int I) { return R.I16(6 + 2 * size_t(I)); };
        // Records that create objects build nothing once the table is full.
        if (m_Objects.size() >= kMaxObjects &&
            (Function == 0x02FA || Function == 0x02FC || Function == 0x02FB || Function == 0x00F7 ||
             Function == 0x01F9 || Function == 0x0142 || Function == 0x06FF))
            return;
        switch (Function) {
        case 0x0201:
            m_S.BackColor = ColorRef(R.U32(6));
            break;
        case 0x0102:
            m_S.Opaque = w(0) == 2;
            break;
        case 0x0103:
            m_S.MapMode = std::clamp(int(w(0)), 1, 8);
            break;
        case 0x0106:
            m_S.Fill = w(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
            break;
        case 0x0209:
            m_S.TextColor = ColorRef(R.U32(6));
            break;
        case 0x012E:
            m_S.TextAlign = uint16_t(w(0));
            break;
        case 0x020B:
            // Parameters are reversed, so y is word 0 and x word 1.
            m_S.WindowOrg = QPointF(w(1), w(0));
            break;
        case 0x020C:
            m_S.WindowExt = QPointF(w(1), w(0));
            break;
        case 0x020D:
            m_S.ViewportOrg = QPointF(w(1), w(0));
            break;
        case 0x020E:
            m_S.ViewportExt = QPointF(w(1), w(0));
            break;
        case 0x0214:
            m_S.Position = QPointF(w(1), w(0));
            break;
        case 0x0213: {
            Apply();
            const QPointF to(w(1), w(0));
            m_P.drawLine(m_S.Position, to);
            m_S.Position = to;
            break;
        }
        case 0x041B:
            Apply();
            m_P.drawRect(Box(w(3), w(2), w(1), w(0)));
            break;
        case 0x0418:
            Apply();
            m_P.drawEllipse(Box(w(3), w(2), w(1), w(0)));
            break;
        case 0x061C:
            Apply();
            m_P.drawRoundedRect(Box(w(5), w(4), w(3), w(2)), w(1) / 2.0, w(0) / 2.0);
            break;
        case 0x041F: // SETPIXEL
            Apply();
            m_P.fillRect(QRectF(w(3), w(2), 1, 1), ColorRef(R.U32(6)));
            break;
        case 0x0324:
        case 0x0325: { // POLYGON, POLYLINE
            // The count is in word 0, followed by x, y pairs from byte 8; points past the end of
            // the record are dropped.
            const int n = std::max(0, int(w(0)));
            QPolygonF p;
            for (int i = 0; i < n && R.Has(8 + 4 * size_t(i), 4); ++i)
                p << QPointF(w(1 + 2 * i), w(2 + 2 * i));
            Poly(p, Function == 0x0324 ? 1 : 0);
            break;
        }
        case 0x0538: { // POLYPOLYGON
            // Word 0 counts the polygons, words 1..polys give their point counts, and the points
            // follow. All polygons go into one path drawn once.
            const int polys = std::max(0, int(w(0)));
            int next = 1 + polys;
            QPainterPath path;
            path.setFillRule(m_S.Fill);
            for (int k = 0; k < polys; ++k) {
                QPolygonF p;
                const int n = std::max(0, int(w(1 + k)));
                for (int i = 0; i < n && R.Has(6 + 2 * size_t(next + 1), 2); ++i, next += 2)
                    p << QPointF(w(next), w(next + 1));
                path.addPolygon(p);
                path.closeSubpath();
            }
            Apply();
            m_P.drawPath(path);
            break;
        }
        case 0x001E:
            SaveState();
            break;
        case 0x0127:
            RestoreState(w(0));
            break;
        case 0x012D:
            // Windows indices are 16-bit, so the stock-object branch of SelectObject never applies
            // here.
            SelectObject(uint16_t(w(0)));
            break;
        case 0x01F0:
            DeleteWindowsObject(uint16_t(w(0)));
            break;
        case 0x02FA: { // CREATEPENINDIRECT
            TObject o;
            o.Kind = TObject::okPen;
            // Style, then the width point's x (its y word is skipped), then the colour at byte 12.
            o.Pen = MakePen(uint16_t(w(0)), w(1), R.U32(12));
            AddWindowsObject(o);
            break;
        }
        case 0x02FC: { // CREATEBRUSHINDIRECT
            TObject o;
            o.Kind = TObject::okBrush;
            // Style, then the colour at byte 8, then the hatch.
            o.Brush = MakeBrush(uint16_t(w(0)), R.U32(8), uint16_t(w(3)));
            AddWindowsObject(o);
            break;
        }
        case 0x02FB: { // CREATEFONTINDIRECT
            QString face;
            // The face name is in single bytes from 24, up to 32 of them, ending at the first
            // zero.
            for (size_t i = 0; i < 32 && R.U8(24 + i) != 0; ++i)
                face += QChar::fromLatin1(char(R.U8(24 + i)));
            AddWindowsObject(
                MakeFont(w(0), w(4), R.U8(16) != 0, R.U8(17) != 0, R.U8(18) != 0, face));
            break;
        }
        case 0x00F7:
        case 0x01F9:
        case 0x0142:
        case 0x06FF: // other objects take a slot
            // These objects are not played, but they take a slot so that later objects keep the
            // indices the file expects.
            AddWindowsObject(TObject{});
            break;
        case 0x0521: { // TEXTOUT
            const int n = std::max(0, int(w(0)));
            // The string is padded to an even length before y and x, so 5 characters put y at byte
            // 14 and x at 16.
            const size_t after = 8 + size_t((n + 1) & ~1);
            if (!R.Has(8, size_t(n)) || !R.Has(after, 4))
                break;
            Text(QPointF(R.I16(after + 2), R.I16(after)),
                 QString::fromLatin1(reinterpret_cast<const char*>(R.At(8)), n));
            break;
        }
        case 0x0A32: { // EXTTEXTOUT
            const int n = std::max(0, int(w(2)));
            // Option bits 2 and 4 mean an 8-byte rectangle comes before the text.
            const size_t text = 14 + ((w(3) & 6) ? 8 : 0);
            if (!R.Has(text, size_t(n)))
                break;
            Text(QPointF(w(1), w(0)),
                 QString::fromLatin1(reinterpret_cast<const char*>(R.At(text)), n));
            break;
        }
        case 0x061D: { // PATBLT
            Apply();
            const QRectF dest(w(5), w(4), w(3), w(2));
            // A null image makes Bitmap fill by the raster operation alone.
            Bitmap(QImage(), dest, dest, R.U32(6));
            break;
        }
        case 0x0F43: // STRETCHDIB
            // Where the DIB starts depends on the record. It is at 28 here, after eleven words
            // including the colour-usage word, and at 26 for DIBSTRETCHBLT without that word.
            // DIBBITBLT has it at 22 and SETDIBTODEV at 24.
            Bitmap(WithBits(R, 28), QRectF(w(10), w(9), w(8), w(7)), QRectF(w(6), w(5), w(4), w(3)),
                   R.U32(6));
            break;
        case 0x0B41: // DIBSTRETCHBLT
            Bitmap(WithBits(R, 26), QRectF(w(9), w(8), w(7), w(6)), QRectF(w(5), w(4), w(3), w(2)),
                   R.U32(6));
            break;
        case 0x0940: { // DIBBITBLT
            const QRectF dest(w(7), w(6), w(5), w(4));
            Bitmap(WithBits(R, 22), dest, QRectF(w(3), w(2), dest.width(), dest.height()),
                   R.U32(6));
            break;
        }
        case 0x0D33: { // SETDIBTODEV
            const QRectF source(w(4), w(3), w(6), w(5));
            Bitmap(WithBits(R, 24), QRectF(w(8), w(7), source.width(), source.height()), source,
                   0xCC0020);
            break;
        }
        default:
            break;
        }
    }

    // A packed DIB at At that runs to the end of the record: header, table, pixels.
    static QImage WithBits(const TReader& R, size_t At) {
        if (!R.Has(At, 40))
            return {};
        const uint32_t header = R.U32(At);
        const int bits = header == 12 ? R.U16(At + 10) : R.U16(At + 14);
        uint32_t used = header == 12 ? 0 : R.U32(At + 32);
        const uint32_t entries =
            bits <= 8 ? ((used == 0 || used > (1u << bits)) ? 1u << bits : used) : 0;
        // The bits start after the header and the colour table, whose entry size follows the
        // header kind as in DibImage.
        const size_t bitsAt = At + header + size_t(entries) * (header == 12 ? 3 : 4);
        if (bitsAt > R.Size())
            return {};
        return DibImage(R, At, bitsAt - At, bitsAt, R.Size() - bitsAt);
    }

    const TPicture& m_Picture;
    QPainter& m_P;
    TState m_S;
    // Saved states with the newest last, at most kMaxSavedStates of them.
    std::vector<TState> m_Saved;
    std::map<uint32_t, TObject> m_Objects;
    std::set<uint32_t> m_FreeSlots; // Windows metafiles: deleted slots below m_NextSlot
    uint32_t m_NextSlot = 0;
    // Maps the enhanced frame onto the picture, and stays identity for Windows metafiles.
    QTransform m_Device;
};

} // namespace

TPicture Parse(std::vector<uint8_t> Data) {
    TPicture picture;
    const TReader r(Data.data(), Data.size());
    double width = 0, height = 0;
    // An enhanced header starts with record type 1 and carries the signature at 40.
    if (r.Has(0, 88) && r.U32(0) == 1 && r.U32(40) == kEmfSignature) {
        picture.Enhanced = true;
        // The frame in 0.01 mm converted to reference pixels: a frame 2540 wide is one inch, or
        // kReferenceDpi pixels.
        width = (double(r.I32(32)) - r.I32(24)) * kReferenceDpi / 2540.0;
        height = (double(r.I32(36)) - r.I32(28)) * kReferenceDpi / 2540.0;
        if (width < 0.5 || height < 0.5) { // no frame: the bounds, inclusive
            width = double(r.I32(16)) - r.I32(8) + 1.0;
            height = double(r.I32(20)) - r.I32(12) + 1.0;
        }
    } else if (r.Has(0, 40) && r.U32(0) == kPlaceableKey) {
        // Units per inch. The Windows header must follow with type 1 or 2 and a header size of 9.
        const int inch = r.U16(14);
        if (inch == 0 || (r.U16(22) != 1 && r.U16(22) != 2) || r.U16(24) != 9)
            NotValid();
        // A bounding box 1440 wide at 1440 units per inch is one inch, or kReferenceDpi pixels.
        width = std::abs(r.I16(10) - r.I16(6)) * double(kReferenceDpi) / inch;
        height = std::abs(r.I16(12) - r.I16(8)) * double(kReferenceDpi) / inch;
    } else if (r.Has(0, 18) && (r.U16(0) == 1 || r.U16(0) == 2) && r.U16(2) == 9) {
        // No placeable header: the window extent the records set is the size.
        for (size_t at = 18; r.Has(at, 6);) {
            const uint32_t words = r.U32(at);
            if (words < 3 || !r.Has(at, size_t(words) * 2) || r.U16(at + 4) == 0)
                break;
            // The first SETWINDOWEXT gives the size, with height stored before width. Without one
            // the size stays 0 and the check below fails.
            if (r.U16(at + 4) == 0x020C && words >= 5) {
                width = std::abs(r.I16(at + 8));
                height = std::abs(r.I16(at + 6));
                break;
            }
            at += size_t(words) * 2;
        }
    } else {
        NotValid();
    }
    // Nothing in a vector picture backs its size, so the size itself is bounded.
    if (!(width >= 0.5 && height >= 0.5 && width <= kMaxEdge && height <= kMaxEdge) ||
        std::lround(width) * std::lround(height) * 3 > readlimits::kFreeBytes)
        NotValid();
    // lround turns 0.5 into 1, so neither edge is 0.
    picture.Width = int(std::lround(width));
    picture.Height = int(std::lround(height));
    // The data move into the picture, which the player then reads in place.
    picture.Data = std::move(Data);
    return picture;
}

void Play(const TPicture& Picture, QPainter& Painter) {
    // A fresh player per call, so no state carries over between plays.
    TPlayer(Picture, Painter).Play();
}

} // namespace metafile
