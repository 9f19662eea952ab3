/*
 * Reads a metafile by copying the stream into memory, sizing it with Parse and playing its records
 * through the canvas painter onto a filled true-colour image. Writing builds an enhanced metafile
 * by hand and writes it in three parts. The parts are a 108-byte header, one STRETCHDIBITS record
 * carrying the image's info header, palette and pixel bits, and an end-of-file record.
 */
#include "imaging/formats/MetafileGraphic.h"

#include "imaging/Canvas.h"
#include "imaging/Exceptions.h"
#include "imaging/LvMisc.h"
#include "imaging/Stream.h"
#include "imaging/formats/MetafilePlayer.h"
#include "imaging/formats/ReadLimits.h"

#include <QPainter>

#include <cmath>
#include <vector>

namespace {

void Put32(std::vector<uint8_t>& B, uint32_t V) {
    for (int i = 0; i < 4; ++i)
        B.push_back(uint8_t(V >> (8 * i)));
}

// The reference device of the metafiles we write: 1920 pixels on 508 mm, exactly
// 96 dpi, so that the frame maps back onto the image's own size.
constexpr uint32_t kDevicePixels = 1920;
// 1920 pixels over 508 mm, that is 20 inches, give 96 dpi.
constexpr uint32_t kDeviceMillimetres = 508;

} // namespace

void TMetaFileGraphic::LoadImage(TStream& Stream, int) {
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    TMemoryStream copy;
    TStream& s = StreamFromStart(Stream, copy);
    const int64_t size = s.Size();
    if (size > (int64_t(1) << 30))
        throw EInvalidGraphic("Metafile is not valid");
    std::vector<uint8_t> data(static_cast<size_t>(size));
    s.SetPosition(0);
    if (s.Read(data.data(), size) != size)
        throw EInvalidGraphic("Metafile is not valid");
    // Parse throws for any file it cannot size, so the image is made only once it succeeds.
    const metafile::TPicture picture = metafile::Parse(std::move(data));
    previous = FireProgress(this, 95, 0, previous, 100, OnProgress);
    NewImage(picture.Width, picture.Height, ifTrueColor, nullptr, 0, 0);
    Fill(BackgroundColor);
    QPainter& painter = Canvas().BeginPaint();
    // EndPaint runs on both paths, so the canvas is never left painting when playback throws.
    try {
        metafile::Play(picture, painter);
    } catch (...) {
        Canvas().EndPaint();
        throw;
    }
    Canvas().EndPaint();
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}

void TMetaFileGraphic::SaveToStream(TStream& Stream) {
    if (IsEmpty())
        throw EInvalidGraphic("Metafile is not valid");
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    const uint32_t w = uint32_t(Width()), h = uint32_t(Height());
    const uint32_t entries = HasPalette(ImageFormat()) ? LogPalette.palNumEntries : 0;
    const uint32_t infoBytes = 40 + 4 * entries;
    const uint32_t bitsBytes = uint32_t(ImageSize());
    const uint32_t recordBytes = 80 + infoBytes + bitsBytes;
    // Header, picture record and the 20-byte end record; the header's total field has to equal
    // this sum.
    const uint32_t total = 108 + recordBytes + 20;

    std::vector<uint8_t> b;
    b.reserve(108 + 80 + infoBytes);
    // Header: bounds in device pixels (inclusive), frame in 0.01 mm.
    Put32(b, 1);
    Put32(b, 108);
    // Bounds are inclusive, so a 100-pixel-wide image gives 0..99.
    for (uint32_t v : {0u, 0u, w - 1, h - 1})
        Put32(b, v);
    for (uint32_t v : {0u, 0u, uint32_t(std::lround(w * 2540.0 / metafile::kReferenceDpi)),
                       uint32_t(std::lround(h * 2540.0 / metafile::kReferenceDpi))})
        Put32(b, v);
    Put32(b, 0x464D4520); // " EMF"
    Put32(b, 0x10000);
    Put32(b, total);
    Put32(b, 3); // header, picture, end
    Put32(b, 1); // one handle (the table's unused slot 0), no reserved bits
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    // The device size in pixels and millimetres, then no pixel format, no OpenGL, and the size in
    // micrometres.
    for (uint32_t v : {kDevicePixels, kDevicePixels, kDeviceMillimetres, kDeviceMillimetres})
        Put32(b, v);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, kDeviceMillimetres * 1000);
    Put32(b, kDeviceMillimetres * 1000);

    // The image, drawn at (0, 0) in its own size.
    Put32(b, 81); // STRETCHDIBITS
    Put32(b, recordBytes);
    for (uint32_t v : {0u, 0u, w - 1, h - 1})
        Put32(b, v);
    // These are the destination and source origins and the source size, then the offsets and sizes
    // of the info header and bits within the record. Colour usage 0, the copy operation and the
    // destination size follow. The player reads these same offsets.
    for (uint32_t v :
         {0u, 0u, 0u, 0u, w, h, 80u, infoBytes, 80 + infoBytes, bitsBytes, 0u, 0xCC0020u, w, h})
        Put32(b, v);
    const TBitmapInfoHeader& header = BitmapInfo().bmiHeader;
    Put32(b, 40);
    Put32(b, w);
    Put32(b, h);
    // Planes and bit count share one 32-bit word.
    Put32(b, 1 | (uint32_t(header.biBitCount) << 16));
    Put32(b, 0);
    Put32(b, bitsBytes);
    Put32(b, uint32_t(header.biXPelsPerMeter));
    Put32(b, uint32_t(header.biYPelsPerMeter));
    Put32(b, entries);
    Put32(b, 0);
    for (uint32_t i = 0; i < entries; ++i) {
        const TPaletteEntry& e = LogPalette.palPalEntry[i];
        b.insert(b.end(), {e.peBlue, e.peGreen, e.peRed, 0});
    }
    previous = FireProgress(this, 5, 0, previous, 100, OnProgress);
    Stream.WriteBuffer(b.data(), int64_t(b.size()));
    // The pixel bits follow the header bytes unchanged from the image buffer.
    Stream.WriteBuffer(Bits(), bitsBytes);
    std::vector<uint8_t> end;
    // End-of-file record: no palette entries, the palette offset, and the record's own size
    // repeated.
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u})
        Put32(end, v);
    Stream.WriteBuffer(end.data(), int64_t(end.size()));
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}
