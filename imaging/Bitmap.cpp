/*
 * TBitmap keeps its pixels in a QImage. Resizing crops or pads that image. Streams carry it as BMP
 * bytes through QImage's decoder and writer. Drawing stretches it into a canvas through one
 * BeginPaint/EndPaint session.
 */
#include "imaging/Bitmap.h"

#include "imaging/Canvas.h"
#include "imaging/Exceptions.h"
#include "imaging/Stream.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>

// The new 24-bit image starts black and the old one is painted at its top-left corner, so growing
// pads with black and shrinking crops. For example, 100x50 to 80x60 keeps the left 80 columns and
// adds 10 black rows.
void TBitmap::SetSize24(int Width, int Height) {
    QImage image(Width, Height, QImage::Format_RGB888);
    image.fill(Qt::black);
    if (!Handle.isNull()) {
        QPainter p(&image);
        p.drawImage(0, 0, Handle);
    }
    Handle = image;
}

void TBitmap::SetWidth(int Value) {
    // QImage::copy keeps the current format and cuts or extends from the top-left corner;
    // SetHeight does the same for rows.
    Handle = Handle.copy(0, 0, Value, Handle.height());
}

void TBitmap::SetHeight(int Value) {
    Handle = Handle.copy(0, 0, Handle.width(), Value);
}

void TBitmap::LoadFromStream(TStream& Stream) {
    // Reads from the current position to the end of the stream. The buffer is trimmed to what Read
    // returned, so a short read hands the BMP decoder fewer bytes.
    const int64_t size = Stream.Size() - Stream.Position();
    QByteArray bytes(qsizetype(size > 0 ? size : 0), '\0');
    bytes.resize(qsizetype(Stream.Read(bytes.data(), bytes.size())));
    QImage image;
    if (!image.loadFromData(bytes, "BMP"))
        throw EInvalidGraphic("Invalid bitmap");
    Handle = image;
}

void TBitmap::SaveToStream(TStream& Stream) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An empty bitmap writes zero bytes to Stream.
    if (!Handle.isNull())
        Handle.save(&buffer, "BMP");
    Stream.WriteBuffer(bytes.constData(), bytes.size());
}

void TBitmap::Draw(TCanvas& Canvas, const TRect& Rect) {
    if (Handle.isNull())
        return;
    QPainter& p = Canvas.BeginPaint();
    p.drawImage(QRect(Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top), Handle);
    Canvas.EndPaint();
}
