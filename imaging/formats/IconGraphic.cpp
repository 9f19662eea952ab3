/*
 * Loads an icon file by copying the stream into memory, checking its directory, scoring every
 * entry and drawing the best one into a 24-bit true-colour image over BackgroundColor. PNG entries
 * are decoded by QImage and alpha-blended. Bitmap entries are decoded here: they are blended by
 * alpha when their 32-bit pixels carry any, and otherwise combined with the AND mask by exclusive
 * or. DrawPng takes its background from pixel (0, 0), so LoadImage must fill a 1 x 1 image first.
 * Saving builds a whole 32 x 32 single-entry file in a byte vector and writes it in one call.
 */
#include "imaging/formats/IconGraphic.h"
#include "imaging/LittleEndian.h"

#include "imaging/Exceptions.h"
#include "imaging/LvMisc.h"
#include "imaging/Stream.h"
#include "imaging/formats/ReadLimits.h"

#include <QImage>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Entries wider or taller than this are rejected before any pixel buffer is made.
constexpr int kMaxIconEdge = 1024;

[[noreturn]] void NotValid() {
    throw EInvalidGraphic("Icon image is not valid");
}


// Entries shorter than eight bytes are never taken for PNG, so the compare cannot read past them.
bool IsPng(const uint8_t* P, uint32_t Size) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return Size >= 8 && std::memcmp(P, signature, 8) == 0;
}

// Data points into the file buffer LoadImage owns, so an entry is only usable while that buffer
// lives.
struct TEntry {
    int Width = 0, Height = 0, Bits = 0;
    const uint8_t* Data = nullptr;
    uint32_t Size = 0;
};

// Rounds Source over Back at opacity Alpha (0..255): Source 255, Back 0 and Alpha 128 give (32640
// + 127) / 255 = 128.
uint8_t Blend(int Source, int Back, int Alpha) {
    return uint8_t((Source * Alpha + Back * (255 - Alpha) + 127) / 255);
}

// Draws a PNG entry over the background already in G.
void DrawPng(const TEntry& E, TDibGraphic& G) {
    // A PNG that fails to decode, or exceeds the edge limit on either side, stops the load.
    QImage image = QImage::fromData(E.Data, int(E.Size), "PNG");
    if (image.isNull() || image.width() > kMaxIconEdge || image.height() > kMaxIconEdge)
        NotValid();
    image = image.convertToFormat(QImage::Format_ARGB32);
    // This is read before NewImage replaces the image, so the caller's 1 x 1 fill carries the
    // background here.
    const TColor back = G.GetPixel(0, 0);
    G.NewImage(image.width(), image.height(), ifTrueColor, nullptr, 0, 0);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* out = G.ScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(in[x]);
            out[3 * x] = Blend(qBlue(in[x]), BlueOf(back), a);
            out[3 * x + 1] = Blend(qGreen(in[x]), GreenOf(back), a);
            out[3 * x + 2] = Blend(qRed(in[x]), RedOf(back), a);
        }
    }
}

// A bitmap entry: info header, colour table, colour rows, mask rows, both bottom-up.
void DrawBitmap(const TEntry& E, TDibGraphic& G, TColor Back) {
    if (E.Size < 40)
        NotValid();
    const uint8_t* h = E.Data;
    const uint32_t headerSize = Get32(h);
    const int64_t width = int32_t(Get32(h + 4));
    // The header height covers the colour rows and the mask rows together, so a 32 x 32 icon
    // stores 64.
    const int64_t height = int32_t(Get32(h + 8)) / 2; // colour and mask
    const int bits = Get16(h + 14);
    const uint32_t compression = Get32(h + 16);
    uint32_t colours = Get32(h + 32);
    // The entry is accepted only with one plane, one of the six handled depths, and uncompressed
    // data or bit fields at 16 and 32 bits. The header must also fit inside the entry.
    if (headerSize < 40 || headerSize > E.Size || width < 1 || height < 1 || width > kMaxIconEdge ||
        height > kMaxIconEdge || Get16(h + 12) != 1 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
        !(compression == 0 || (compression == 3 && bits >= 16)))
        NotValid();
    // A colour count of zero, or one above what the bits can index, means a full table: 4 bits
    // give 16 entries.
    if (bits > 8)
        colours = 0;
    else if (colours == 0 || colours > (1u << bits))
        colours = 1u << bits;
    const int64_t tableAt = headerSize;
    const int64_t colourAt = tableAt + int64_t(colours) * 4;
    const int64_t colourStride = BytesPerLineOf(width, bits);
    // The offsets are 64-bit so a huge header size cannot wrap, and the colour rows must fit
    // inside the entry.
    const int64_t maskAt = colourAt + colourStride * height;
    const int64_t maskStride = BytesPerLineOf(width, 1);
    if (maskAt > E.Size)
        NotValid();
    // Some writers leave the mask out of 32-bit entries; their alpha does its work.
    const bool hasMask = maskAt + maskStride * height <= E.Size;

    const int w = int(width), ht = int(height);
    G.NewImage(w, ht, ifTrueColor, nullptr, 0, 0);
    // A 32-bit entry whose alpha bytes are all zero is drawn through its mask instead, since zero
    // alpha everywhere would leave only the background.
    bool useAlpha = false;
    if (bits == 32)
        for (int64_t y = 0; y < height && !useAlpha; ++y)
            for (int x = 0; x < w; ++x)
                if (h[colourAt + y * colourStride + 4 * x + 3] != 0) {
                    useAlpha = true;
                    break;
                }
    for (int y = 0; y < ht; ++y) {
        // Rows are stored bottom-up, so output row y reads stored row ht - 1 - y.
        const uint8_t* row = h + colourAt + int64_t(ht - 1 - y) * colourStride;
        const uint8_t* mask = hasMask ? h + maskAt + int64_t(ht - 1 - y) * maskStride : nullptr;
        uint8_t* out = G.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            TColor c;
            int alpha = -1;
            if (bits <= 8) {
                // Pixels are packed from the high bits. At 4 bits, x = 3 reads byte 1 with shift 8
                // - 4 - 4 = 0, which is its low nibble.
                const int shift = 8 - bits - (x * bits) % 8;
                const uint32_t index = (row[x * bits / 8] >> shift) & ((1u << bits) - 1);
                // An index past a short colour table takes the last entry rather than reading
                // beyond the table.
                const uint8_t* e = h + tableAt + 4 * Min(index, colours - 1);
                c = RGBToColor(e[2], e[1], e[0]);
            } else if (bits == 16) {
                const uint16_t v = Get16(row + 2 * x);
                // Five bits per channel with red highest, each scaled so that 31 becomes 255.
                c = RGBToColor(uint8_t(((v >> 10) & 31) * 255 / 31),
                               uint8_t(((v >> 5) & 31) * 255 / 31), uint8_t((v & 31) * 255 / 31));
            } else {
                const uint8_t* p = row + x * (bits / 8);
                c = RGBToColor(p[2], p[1], p[0]);
                if (useAlpha)
                    alpha = p[3];
            }
            TColor result;
            if (alpha >= 0) {
                result = RGBToColor(Blend(RedOf(c), RedOf(Back), alpha),
                                    Blend(GreenOf(c), GreenOf(Back), alpha),
                                    Blend(BlueOf(c), BlueOf(Back), alpha));
            } else {
                // Icons are drawn as (screen and mask) xor colour.
                const bool masked = mask != nullptr && ((mask[x / 8] >> (7 - x % 8)) & 1);
                // A set mask bit over black colour shows the background, and a clear bit shows the
                // colour alone. A set bit over any other colour flips those bits of the
                // background.
                result = (masked ? Back : 0) ^ c;
            }
            out[3 * x] = BlueOf(result);
            out[3 * x + 1] = GreenOf(result);
            out[3 * x + 2] = RedOf(result);
        }
    }
}

} // namespace

void TIconGraphic::LoadImage(TStream& Stream, int) {
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    TMemoryStream copy;
    TStream& s = StreamFromStart(Stream, copy);
    const int64_t size = s.Size();
    // Files under six bytes cannot hold the directory header, and the upper cap bounds the copy
    // made below.
    if (size < 6 || size > (int64_t(1) << 30))
        NotValid();
    std::vector<uint8_t> file(static_cast<size_t>(size));
    s.SetPosition(0);
    if (s.Read(file.data(), size) != size)
        NotValid();
    const uint8_t* f = file.data();
    const int count = Get16(f + 4);
    // The header must have a zero reserved word, type 1 or 2 and at least one entry, with the
    // whole 16-bytes-per-entry directory inside the file.
    if (Get16(f) != 0 || (Get16(f + 2) != 1 && Get16(f + 2) != 2) || count < 1 ||
        6 + int64_t(count) * 16 > size)
        NotValid();

    // The entry a 32 x 32 icon is drawn from: nearest size, larger first, most colours.
    TEntry best;
    int64_t bestScore = -1;
    for (int i = 0; i < count; ++i) {
        const uint8_t* d = f + 6 + 16 * i;
        TEntry e;
        // A zero byte in the directory stands for 256.
        e.Width = d[0] == 0 ? 256 : d[0];
        e.Height = d[1] == 0 ? 256 : d[1];
        e.Size = Get32(d + 8);
        const uint32_t offset = Get32(d + 12);
        // An entry with no data, or one that runs past the file, is skipped rather than failing
        // the load.
        if (e.Size == 0 || offset >= size || e.Size > size - offset)
            continue;
        e.Data = f + offset;
        // PNG entries count as 32 bits. Bitmap entries take the bit count from their info header,
        // or 0 when too short to hold it.
        e.Bits = IsPng(e.Data, e.Size) ? 32 : e.Size >= 16 ? Get16(e.Data + 14) : 0;
        const int distance =
            std::abs(e.Width - kStandardIconSize) + std::abs(e.Height - kStandardIconSize);
        // Closeness to 32 x 32 outweighs being at least 32 wide, which outweighs bits: of a 16-
        // and a 48-wide entry at equal distance, the 48 wins on the middle field. Because the
        // comparison is strict, a tie keeps the earlier entry.
        const int64_t score = (int64_t(2048 - distance) << 16) |
                              ((e.Width >= kStandardIconSize ? 1 : 0) << 8) | Min(e.Bits, 255);
        if (score > bestScore) {
            bestScore = score;
            best = e;
        }
    }
    if (best.Data == nullptr)
        NotValid();
    previous = FireProgress(this, 95, 0, previous, 100, OnProgress);
    if (IsPng(best.Data, best.Size)) {
        NewImage(1, 1, ifTrueColor, nullptr, 0, 0);
        Fill(BackgroundColor);
        DrawPng(best, *this);
    } else {
        DrawBitmap(best, *this, BackgroundColor);
    }
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}

void TIconGraphic::SaveToStream(TStream& Stream) {
    if (IsEmpty())
        NotValid();
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    // The file is a 6-byte header and one 16-byte directory entry, followed by the entry itself at
    // offset 22.
    constexpr int n = kStandardIconSize;
    // 32 rows of 96 bytes need no padding, while the 1-bit mask needs 4 bytes per row: 3240 bytes
    // in all with the info header.
    constexpr uint32_t colourBytes = n * n * 3;
    constexpr uint32_t maskBytes = n * 4;
    constexpr uint32_t entryBytes = 40 + colourBytes + maskBytes;
    std::vector<uint8_t> b;
    b.reserve(22 + entryBytes);
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, 1);
    b.insert(b.end(), {uint8_t(n), uint8_t(n), 0, 0});
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, entryBytes);
    Put32(b, 22);
    // Info header: the height is doubled for colour plus mask, with one plane, 24 bits and no
    // compression, then the pixel data size and four zero fields.
    Put32(b, 40);
    Put32(b, n);
    Put32(b, 2 * n);
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, colourBytes + maskBytes);
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    previous = FireProgress(this, 10, 0, previous, 100, OnProgress);
    // The colour rows bottom-up: the image's top-left corner, black beyond it.
    const int w = Min(Width(), n), h = Min(Height(), n);
    // Rows are written bottom-up, so the first row written is the image's row 31.
    for (int row = n - 1; row >= 0; --row)
        for (int x = 0; x < n; ++x) {
            const TColor c = (row < h && x < w) ? GetPixel(x, row) : 0;
            b.insert(b.end(), {BlueOf(c), GreenOf(c), RedOf(c)});
        }
    // Zero mask bits take the colour alone, as DrawBitmap reads them.
    b.resize(b.size() + maskBytes, 0); // every pixel opaque
    Stream.WriteBuffer(b.data(), int64_t(b.size()));
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}
