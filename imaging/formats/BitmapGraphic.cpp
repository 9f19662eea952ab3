/*
 * Reads and writes bitmap files. LoadImage collects the pixels-per-metre values from the header
 * and runs DecodeBitmapFile; any Exception it raises sends the stream through LoadThroughPlatform,
 * which produces true colour. DecodeBitmapFile checks the headers, loads the colour table and the
 * bottom-up pixel rows, and expands RLE data with ExpandRle. SaveToStream writes the file header,
 * a 40-byte info header, the colour table and the pixel buffer exactly as the image holds them.
 */
#include "imaging/formats/BitmapGraphic.h"
#include "imaging/LittleEndian.h"

#include "imaging/LvMisc.h"
#include "imaging/Stream.h"
#include "imaging/formats/ReadLimits.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Values of the info header's compression field that the decoder accepts.
constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;


// Raises EGbmError rather than EReadError, so a short file reaches the fallback in LoadImage.
void ReadExactly(TStream& S, void* Buffer, int64_t Count) {
    if (S.Read(Buffer, Count) != Count)
        throw EGbmError("Unexpected end of bitmap file");
}

// Expands RLE8 or RLE4 data into the bottom-up pixel buffer. Pixels that the data
// skips or places outside the image are left as they are (zero).
void ExpandRle(const std::vector<uint8_t>& Data, bool Rle4, TDibGraphic& G) {
    const int width = G.Width();
    const int height = G.Height();
    const int stride = G.BytesPerLine();
    uint8_t* bits = G.Bits();
    // Writes one pixel, dropping coordinates outside the image; in 4-bit rows an even X is the
    // high nibble, so X = 3 is the low nibble of byte 1.
    auto put = [&](int X, int Y, uint8_t V) {
        if (X < 0 || X >= width || Y < 0 || Y >= height)
            return;
        uint8_t* row = bits + int64_t(Y) * stride;
        if (!Rle4) {
            row[X] = V;
        } else if (X & 1) {
            row[X >> 1] = uint8_t((row[X >> 1] & 0xF0) | (V & 0x0F));
        } else {
            row[X >> 1] = uint8_t((row[X >> 1] & 0x0F) | (V << 4));
        }
    };
    size_t p = 0;
    const size_t n = Data.size();
    int x = 0;
    int y = 0; // memory row: 0 is the bottom row of the picture
    // Each code is at least two bytes, so a single trailing byte is ignored; rows past the top end
    // the expansion.
    while (p + 1 < n && y < height) {
        const uint8_t count = Data[p];
        const uint8_t value = Data[p + 1];
        p += 2;
        if (count > 0) {
            // An encoded run repeats one value; in RLE4 it alternates the value's high and low
            // nibbles, so count 3 with 0x12 gives 1, 2, 1.
            for (int i = 0; i < count && x < width; ++i, ++x)
                put(x, y, Rle4 ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            // The end of a line moves to the next row up, since rows are bottom-up.
            ++y;
            break;
        case 1: // end of bitmap
            return;
        case 2: // delta
            if (p + 1 >= n)
                return;
            x += Data[p];
            // The delta moves right and up by the next two bytes; moving outside the image leaves
            // later pixels to be dropped by put.
            y += Data[p + 1];
            p += 2;
            break;
        default: { // absolute run, padded to 16 bits
            // A run of value pixels takes value bytes, or half that rounded up in RLE4; its data
            // is padded to an even length, so 5 RLE4 pixels take 3 bytes and advance p by 4.
            const size_t bytes = Rle4 ? (value + 1u) / 2 : value;
            if (p + bytes > n)
                throw EGbmError("Unexpected end of bitmap file");
            for (int i = 0; i < value; ++i, ++x) {
                const uint8_t b = Data[p + (Rle4 ? i / 2 : i)];
                if (x < width)
                    put(x, y, Rle4 ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            p += (bytes + 1) & ~size_t(1);
            break;
        }
        }
    }
}

} // namespace

void TBitmapGraphic::DecodeBitmapFile(TStream& S) {
    const int64_t size = S.Size();
    S.SetPosition(0);
    uint8_t fileHeader[14];
    ReadExactly(S, fileHeader, 14);
    // After the array's 14-byte header, the next 14 bytes are read as the first bitmap's file
    // header.
    if (fileHeader[0] == 'B' && fileHeader[1] == 'A') // OS/2 bitmap array: take the first
        ReadExactly(S, fileHeader, 14);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        throw EGbmError("Not a bitmap file");
    const uint32_t offBits = Get32(fileHeader + 10);
    // The info header starts here; the colour table is read from this position plus infoSize.
    const int64_t infoStart = S.Position();

    uint8_t info[64] = {};
    ReadExactly(S, info, 4);
    const uint32_t infoSize = Get32(info);
    int64_t width, height;
    int planes, bitCount;
    uint32_t compression = kRgb;
    uint32_t colorsUsed = 0;
    int paletteEntrySize;
    // The 12-byte core header has 16-bit unsigned sizes and 3-byte colour-table entries.
    if (infoSize == 12) {
        ReadExactly(S, info + 4, 8);
        width = Get16(info + 4);
        height = Get16(info + 6);
        planes = Get16(info + 8);
        bitCount = Get16(info + 10);
        paletteEntrySize = 3;
    } else if (infoSize >= 16 && infoSize <= 64) {
        ReadExactly(S, info + 4, infoSize - 4);
        width = int32_t(Get32(info + 4));
        height = int32_t(Get32(info + 8));
        planes = Get16(info + 12);
        bitCount = Get16(info + 14);
        if (infoSize >= 20)
            compression = Get32(info + 16);
        if (infoSize >= 36)
            colorsUsed = Get32(info + 32);
        paletteEntrySize = 4;
    } else {
        throw EGbmError("Unsupported bitmap header size");
    }
    // Negative sizes are top-down or broken files: the platform loader decides.
    if (width <= 0 || height <= 0)
        throw EGbmError("Invalid bitmap size");
    if (planes != 1)
        throw EGbmError("Invalid plane count");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
        throw EGbmError("Unsupported bit count");
    if (compression != kRgb && !(compression == kRle8 && bitCount == 8) &&
        !(compression == kRle4 && bitCount == 4))
        throw EGbmError("Unsupported compression");

    const TImageFormat format = FormatOfBitCount(bitCount);
    const int64_t stride = BytesPerLineOf(width, bitCount);
    const int64_t imageBytes = stride * height;
    // Width and height are at most INT32_MAX, so the int casts for NewImage keep their values.
    if (width > INT32_MAX || height > INT32_MAX)
        throw EGbmError("Invalid bitmap size");
    if (compression == kRgb) {
        // Uncompressed pixels must lie entirely within the file, from offBits on.
        if (int64_t(offBits) + imageBytes > size)
            throw EGbmError("Unexpected end of bitmap file");
    } else if (!readlimits::Plausible(imageBytes, size, 1024)) {
        throw EGbmError("Invalid bitmap size");
    }

    TLogPalette palette{};
    palette.palVersion = kPaletteVersion;
    if (bitCount <= 8) {
        const uint32_t maxEntries = 1u << bitCount;
        // A colour count of 0, or one above what the bit depth allows, means the full table: 4
        // bits with 20 declared gives 16 entries.
        const uint32_t entries =
            (colorsUsed == 0 || colorsUsed > maxEntries) ? maxEntries : colorsUsed;
        S.SetPosition(infoStart + infoSize);
        std::vector<uint8_t> table(size_t(entries) * paletteEntrySize);
        ReadExactly(S, table.data(), int64_t(table.size()));
        palette.palNumEntries = uint16_t(entries);
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* e = table.data() + i * paletteEntrySize;
            // The file stores blue, green, red and a reserved byte; the entry takes them as red,
            // green, blue.
            palette.palPalEntry[i] = {e[2], e[1], e[0], 0};
        }
    }
    NewImage(int(width), int(height), format, bitCount <= 8 ? &palette : nullptr, 0, 0);
    S.SetPosition(offBits);
    if (compression == kRgb) {
        ReadExactly(S, Bits(), imageBytes);
    } else {
        // RLE data runs from offBits to the end of the file, since its packed length is not read
        // from the header.
        std::vector<uint8_t> data(size_t(Max<int64_t>(0, size - offBits)));
        ReadExactly(S, data.data(), int64_t(data.size()));
        ExpandRle(data, compression == kRle4, *this);
    }

    // Index 1 is white in every 1-bit image: a file that has black there is
    // inverted along with its palette.
    if (format == ifBlackWhite && LogPalette.palNumEntries >= 2 &&
        PaletteEntryColor(LogPalette.palPalEntry[1]) == 0) {
        TLogPalette blackWhite{};
        blackWhite.palVersion = kPaletteVersion;
        blackWhite.palNumEntries = 2;
        blackWhite.palPalEntry[1] = {255, 255, 255, 0};
        // The pixels and resolution are copied before NewImage makes the image again with the
        // standard palette.
        std::vector<uint8_t> pixels(Bits(), Bits() + ImageSize());
        const int xdpi = XDpi(), ydpi = YDpi();
        NewImage(int(width), int(height), ifBlackWhite, &blackWhite, uint16_t(xdpi),
                 uint16_t(ydpi));
        for (size_t i = 0; i < pixels.size(); ++i)
            Bits()[i] = uint8_t(~pixels[i]);
    }
}

namespace {

// The platform loader's result as a true-colour image.
void LoadThroughPlatform(TStream& S, TDibGraphic& G) {
    S.SetPosition(0);
    const int64_t size = S.Size();
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (S.Read(bytes.data(), size) != size)
        throw EInvalidGraphic("Bitmap image is not valid");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    QImage image = reader.read();
    if (image.isNull())
        throw EInvalidGraphic("Bitmap image is not valid");
    // Converted to three bytes per pixel in red, green, blue order, then swapped to the blue,
    // green, red order of the rows.
    image = image.convertToFormat(QImage::Format_RGB888);
    G.NewImage(image.width(), image.height(), ifTrueColor, nullptr, 0, 0);
    const int rowBytes = image.width() * 3;
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* row = G.ScanLine(y);
        std::memcpy(row, image.constScanLine(y), size_t(rowBytes));
        SwapRedBlueBytes(row, image.width());
    }
}

uint16_t DpiOfStored(uint32_t PixelsPerMeter) {
    // The value is read as signed so a negative resolution clamps to 0; 3780 pixels per metre
    // gives 96.012, rounded to 96.
    const double dpi = std::round(double(int32_t(PixelsPerMeter)) * 0.0254);
    return uint16_t(Clamp(dpi, 0.0, 65535.0));
}

} // namespace

void TBitmapGraphic::LoadImage(TStream& Stream, int) {
    // previous carries the last reported percentage between FireProgress calls.
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    TMemoryStream copy;
    TStream& s = StreamFromStart(Stream, copy);

    // Pixels per metre where a Windows info header keeps them.
    uint8_t header[46] = {};
    s.SetPosition(0);
    // A Windows info header of 40 bytes or more keeps pixels per metre at bytes 24 and 28, which
    // are file bytes 38 and 42 after the 14-byte file header.
    const bool haveHeader = s.Read(header, sizeof header) == int64_t(sizeof header) &&
                            header[0] == 'B' && header[1] == 'M' && Get32(header + 14) >= 40;
    const uint32_t xppm = haveHeader ? Get32(header + 38) : 0;
    const uint32_t yppm = haveHeader ? Get32(header + 42) : 0;
    s.SetPosition(0);

    bool decoded = true;
    try {
        DecodeBitmapFile(s);
    } catch (const Exception&) {
        // Whatever our decoder refuses, the platform loader may still read.
        decoded = false;
    }
    if (!decoded) {
        previous = FireProgress(this, 5, 0, previous, 100, OnProgress);
        LoadThroughPlatform(s, *this);
        previous = FireProgress(this, 95, 0, previous, 100, OnProgress);
    }
    // The resolution comes from the header on both paths and is 0 when the header had none.
    SetXDpi(DpiOfStored(xppm));
    SetYDpi(DpiOfStored(yppm));
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}

void TBitmapGraphic::SaveToStream(TStream& Stream) {
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    if (IsEmpty())
        throw EInvalidGraphic("Bitmap image is not valid");
    // Only formats that have a palette write a colour table; the pixels are then found at 54 plus
    // the table's bytes.
    const uint32_t entries = HasPalette(ImageFormat()) ? LogPalette.palNumEntries : 0;
    const uint32_t paletteBytes = entries * 4;
    const uint32_t imageSize = uint32_t(ImageSize());
    std::vector<uint8_t> head;
    head.reserve(54 + paletteBytes);
    head.push_back('B');
    head.push_back('M');
    Put32(head, 54 + paletteBytes + imageSize);
    Put16(head, 0);
    Put16(head, 0);
    Put32(head, 54 + paletteBytes);
    const TBitmapInfoHeader& h = BitmapInfo().bmiHeader;
    Put32(head, 40);
    Put32(head, uint32_t(h.biWidth));
    Put32(head, uint32_t(h.biHeight));
    Put16(head, h.biPlanes);
    Put16(head, h.biBitCount);
    // Compression 0: the pixel buffer is written uncompressed.
    Put32(head, 0);
    Put32(head, imageSize);
    Put32(head, uint32_t(h.biXPelsPerMeter));
    Put32(head, uint32_t(h.biYPelsPerMeter));
    Put32(head, entries); // colours used: the table that follows
    Put32(head, 0);
    // The header goes out in two writes so progress can be reported between them.
    Stream.WriteBuffer(head.data(), 14);
    previous = FireProgress(this, 5, 0, previous, 100, OnProgress);
    Stream.WriteBuffer(head.data() + 14, 40);
    previous = FireProgress(this, 10, 0, previous, 100, OnProgress);
    std::vector<uint8_t> table;
    table.reserve(paletteBytes);
    for (uint32_t i = 0; i < entries; ++i) {
        const TPaletteEntry& e = LogPalette.palPalEntry[i];
        // Each entry is stored as blue, green, red and a zero reserved byte.
        table.insert(table.end(), {e.peBlue, e.peGreen, e.peRed, 0});
    }
    if (!table.empty())
        Stream.WriteBuffer(table.data(), int64_t(table.size()));
    Stream.WriteBuffer(Bits(), imageSize);
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}
