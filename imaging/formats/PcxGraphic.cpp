/*
 * Reads and writes PCX images for TPcxGraphic. LoadImage loads the whole stream into one buffer
 * and checks the 128-byte header. It picks the image format from bits per pixel and plane count,
 * and takes the palette from the header or from the 769-byte trailer. A single TRunReader then
 * decodes each scan line's plane rows, which are rearranged into the graphic's scan line.
 * SaveToStream reverses this: header, EncodeRow per plane row, the 256-colour trailer if needed,
 * then a seek back to patch the resolution into the header.
 */
#include "imaging/formats/PcxGraphic.h"
#include "imaging/LittleEndian.h"

#include "imaging/LvMisc.h"
#include "imaging/Stream.h"
#include "imaging/formats/ReadLimits.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kHeaderSize = 128;
constexpr int kTrailerSize = 769; // the byte 12 and 256 red-green-blue entries
constexpr uint8_t kTrailerMarker = 12;

[[noreturn]] void HeaderFailed() {
    throw EGbmError("gbm_read_header failed.");
}
[[noreturn]] void DataFailed() {
    throw EGbmError("gbm_read_data failed.");
}


// Run-length decoding over the whole data area: a run may continue from one plane
// row into the next.
class TRunReader {
public:
    TRunReader(const uint8_t* Data, const uint8_t* End) : m_P(Data), m_End(End) {}

    // Fills Count bytes or returns false when the data ends first.
    bool Read(uint8_t* Out, int64_t Count) {
        while (Count > 0) {
            if (m_Run == 0) {
                if (m_P >= m_End)
                    return false;
                const uint8_t b = *m_P++;
                // Bytes below 0xC0 are literal. A byte with both top bits set is a count (its low
                // six bits, 0..63) and the next byte is the value to repeat: C3 7F gives three
                // bytes of 0x7F. A count of 0 (0xC0) uses up its value byte and yields nothing.
                if (b < 0xC0) {
                    *Out++ = b;
                    --Count;
                    continue;
                }
                // A count byte that is the last byte of the data has no value to repeat, so the
                // read fails.
                if (m_P >= m_End)
                    return false;
                m_Run = b & 0x3F;
                m_Value = *m_P++;
                continue;
            }
            // A run longer than Count is cut here and its remainder stays in m_Run for the next
            // Read. This is how a run carries on into the next plane row or scan line.
            const int64_t n = Min<int64_t>(Count, m_Run);
            std::memset(Out, m_Value, size_t(n));
            Out += n;
            Count -= n;
            m_Run -= int(n);
        }
        return true;
    }

private:
    const uint8_t* m_P;
    const uint8_t* m_End;
    int m_Run = 0;
    uint8_t m_Value = 0;
};

// Appends the run-length coding of one plane row: runs of up to 63 equal bytes; a
// single byte below 0xC0 stands for itself.
void EncodeRow(const uint8_t* Row, int Count, std::vector<uint8_t>& Out) {
    // Example: Row {5, 5, 5, 200} gives C3 05 C1 C8. The single 200 gets a count of one because on
    // its own it would read as a count byte.
    int i = 0;
    while (i < Count) {
        const uint8_t v = Row[i];
        int n = 1;
        // Runs stop at 63 because the count has only six bits. They never pass Count, so each
        // plane row is coded on its own.
        while (i + n < Count && n < 63 && Row[i + n] == v)
            ++n;
        if (n > 1 || v >= 0xC0)
            Out.push_back(uint8_t(0xC0 | n));
        Out.push_back(v);
        i += n;
    }
}

// Weighted sum of the colour parts: white gives 25500 and black 0. It is used only to compare the
// two black-and-white palette entries.
int Brightness(const TPaletteEntry& E) {
    return 30 * E.peRed + 60 * E.peGreen + 10 * E.peBlue;
}

void WriteOrFail(TStream& S, const void* Data, int64_t Count) {
    if (Count > 0 && S.Write(Data, Count) != Count)
        throw EGbmError("gbm_write failed.");
}

} // namespace

void TPcxGraphic::LoadImage(TStream& Stream, int) {
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    TMemoryStream copy;
    TStream& s = StreamFromStart(Stream, copy);
    const int64_t size = s.Size();
    if (size < kHeaderSize)
        HeaderFailed();
    // The whole stream goes into one buffer because the 256-colour palette sits after the
    // run-length data, at the very end.
    std::vector<uint8_t> file(static_cast<size_t>(size));
    s.SetPosition(0);
    if (s.Read(file.data(), size) != size)
        HeaderFailed();
    const uint8_t* h = file.data();

    const int manufacturer = h[0], version = h[1], encoding = h[2];
    const int bits = h[3], planes = h[65];
    // The file is refused if it is not marked 10, is not run-length coded (encoding 1), has
    // version 4, or has a version above 5.
    if (manufacturer != 10 || version == 4 || version > 5 || encoding != 1)
        HeaderFailed();
    TImageFormat format;
    if (bits == 1 && planes == 1)
        format = ifBlackWhite;
    else if ((bits == 1 && planes == 4) || (bits == 4 && planes == 1))
        format = ifColor16;
    else if (bits == 8 && planes == 1)
        format = ifColor256;
    else if (bits == 8 && (planes == 3 || planes == 4))
        format = ifTrueColor;
    else
        HeaderFailed();
    // The window bounds are inclusive: Xmin 0 and Xmax 639 give a width of 640.
    const int width = int(Get16(h + 8)) - int(Get16(h + 4)) + 1;
    const int height = int(Get16(h + 10)) - int(Get16(h + 6)) + 1;
    // bytesPerLine is the stored length of one plane row. Any bytes beyond usedBytes are decoded
    // with the row and then dropped.
    const int bytesPerLine = Get16(h + 66);
    // A plane row shorter than its pixels would leave the image half filled from
    // whatever follows; such a header is as unusable as a negative size.
    const int usedBytes = int((int64_t(width) * bits + 7) / 8);
    if (width < 1 || height < 1 || bytesPerLine < usedBytes)
        HeaderFailed();
    // Two bytes of data give at most 63: a header claiming more than the file can
    // hold is refused before anything is allocated.
    const int64_t decodedBytes = int64_t(bytesPerLine) * planes * height;
    // Example: a 1000-byte file has 872 data bytes, so at most 27904 decoded bytes pass. A header
    // of 480 rows of one 640-byte plane (307200 bytes) is refused.
    if (decodedBytes > (size - kHeaderSize) * 32)
        DataFailed();

    // The palette is value-initialised, so entry 0 of the black-and-white palette is black and
    // only entry 1 needs setting to white.
    TLogPalette palette{};
    palette.palVersion = kPaletteVersion;
    const uint8_t* dataEnd = file.data() + size;
    if (format == ifBlackWhite) {
        palette.palNumEntries = 2;
        palette.palPalEntry[1] = {255, 255, 255, 0};
    } else if (format == ifColor16) {
        palette.palNumEntries = 16;
        for (int i = 0; i < 16; ++i)
            palette.palPalEntry[i] = {h[16 + 3 * i], h[17 + 3 * i], h[18 + 3 * i], 0};
    } else if (format == ifColor256) {
        // The trailer is the last 769 bytes and must start with the marker. dataEnd is then pulled
        // back so the run reader never decodes palette bytes as pixels.
        if (size < kHeaderSize + kTrailerSize || file[size - kTrailerSize] != kTrailerMarker)
            DataFailed();
        const uint8_t* t = file.data() + size - kTrailerSize + 1;
        palette.palNumEntries = 256;
        for (int i = 0; i < 256; ++i)
            palette.palPalEntry[i] = {t[3 * i], t[3 * i + 1], t[3 * i + 2], 0};
        dataEnd -= kTrailerSize;
    }
    NewImage(width, height, format, format == ifTrueColor ? nullptr : &palette, 0, 0);

    TRunReader runs(file.data() + kHeaderSize, dataEnd);
    std::vector<uint8_t> row(size_t(bytesPerLine) * planes);
    for (int y = 0; y < height; ++y) {
        if (!runs.Read(row.data(), int64_t(row.size())))
            DataFailed();
        uint8_t* out = ScanLine(y);
        if (planes == 1) {
            // Single-plane rows already match the scan-line layout, so only the used bytes are
            // copied.
            std::memcpy(out, row.data(), size_t(usedBytes));
        } else if (bits == 1) {
            // Plane k gives bit k of each 4-bit pixel.
            std::memset(out, 0, size_t((width + 1) / 2));
            for (int x = 0; x < width; ++x) {
                int pixel = 0;
                for (int k = 0; k < 4; ++k)
                    pixel |= ((row[size_t(k) * bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << k;
                out[x / 2] |= uint8_t((x & 1) ? pixel : pixel << 4);
            }
        } else {
            // The file's planes come red, green, blue, while the scan line holds blue, green, red
            // for each pixel. A fourth plane is decoded with the row but never read.
            const uint8_t* r = row.data();
            const uint8_t* g = r + bytesPerLine;
            const uint8_t* b = g + bytesPerLine;
            for (int x = 0; x < width; ++x) {
                out[3 * x] = b[x];
                out[3 * x + 1] = g[x];
                out[3 * x + 2] = r[x];
            }
        }
        previous = FireProgress(this, y + 1, 0, previous, height, OnProgress);
    }
    // The resolution comes from the header's 16-bit fields at offsets 12 and 14, the same place
    // SaveToStream patches.
    SetXDpi(Get16(h + 12));
    SetYDpi(Get16(h + 14));
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}

void TPcxGraphic::SaveToStream(TStream& Stream) {
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    const TImageFormat format = ImageFormat();
    if (!IsValidFormat(format))
        throw EGbmError("Internal error: Invalid image format");
    // Sizes beyond the header's 16-bit fields cannot be written.
    if (IsEmpty() || Width() > 65536 || Height() > 65536)
        throw EGbmError("gbm_write failed.");
    const int width = Width(), height = Height();
    // ifBlackWhite gets 1 bit, the two 16-entry formats get 4, and every other format gets 8. Only
    // true colour uses three planes.
    const int bits = format == ifBlackWhite                        ? 1
                     : (format == ifGray16 || format == ifColor16) ? 4
                                                                   : 8;
    const int planes = format == ifTrueColor ? 3 : 1;
    int bytesPerLine = int((int64_t(width) * bits + 7) / 8);
    // Plane rows are padded to an even length: width 9 at 8 bits gives 9 bytes, stored as 10. The
    // padding stays zero because plane is never written past usedBytes or width.
    bytesPerLine += bytesPerLine & 1;
    // Bit 1 is always the brighter colour in the file.
    const bool invert =
        format == ifBlackWhite && LogPalette.palNumEntries >= 2 &&
        Brightness(LogPalette.palPalEntry[1]) < Brightness(LogPalette.palPalEntry[0]);

    uint8_t header[kHeaderSize] = {};
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = uint8_t(bits);
    // Xmin and Ymin stay 0, so the maxima are the sizes minus one. With sizes capped at 65536,
    // these values fit in 16 bits.
    Put16(header + 8, unsigned(width - 1));
    Put16(header + 10, unsigned(height - 1));
    // Readers that take a 1-bit file's colours from the header find black and white
    // there, as bit 1 is always the brighter colour.
    if (bits == 1)
        std::memset(header + 19, 255, 3);
    if (bits == 4)
        for (int i = 0; i < 16 && i < LogPalette.palNumEntries; ++i) {
            const TPaletteEntry& e = LogPalette.palPalEntry[i];
            header[16 + 3 * i] = e.peRed;
            header[17 + 3 * i] = e.peGreen;
            header[18 + 3 * i] = e.peBlue;
        }
    header[65] = uint8_t(planes);
    Put16(header + 66, unsigned(bytesPerLine));
    Put16(header + 68, 1);
    const int64_t start = Stream.Position();
    WriteOrFail(Stream, header, kHeaderSize);

    const int usedBytes = int((int64_t(width) * bits + 7) / 8);
    std::vector<uint8_t> plane(size_t(bytesPerLine) * planes, 0);
    std::vector<uint8_t> coded;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = ScanLine(y);
        if (planes == 1) {
            std::memcpy(plane.data(), in, size_t(usedBytes));
            // When the palette's brighter colour is at index 0, every bit is flipped. This keeps
            // bit 1 the brighter colour in the file, matching LoadImage, which makes entry 1
            // white.
            if (invert)
                for (int i = 0; i < usedBytes; ++i)
                    plane[size_t(i)] = uint8_t(~plane[size_t(i)]);
        } else {
            uint8_t* r = plane.data();
            uint8_t* g = r + bytesPerLine;
            uint8_t* b = g + bytesPerLine;
            for (int x = 0; x < width; ++x) {
                b[x] = in[3 * x];
                g[x] = in[3 * x + 1];
                r[x] = in[3 * x + 2];
            }
        }
        coded.clear();
        // Each plane row is coded separately into one buffer, and the whole scan line is written
        // in a single call.
        for (int k = 0; k < planes; ++k)
            EncodeRow(plane.data() + size_t(k) * bytesPerLine, bytesPerLine, coded);
        WriteOrFail(Stream, coded.data(), int64_t(coded.size()));
        previous = FireProgress(this, y + 1, 0, previous, height, OnProgress);
    }
    if (bits == 8 && planes == 1) {
        uint8_t trailer[kTrailerSize] = {kTrailerMarker};
        for (int i = 0; i < 256 && i < LogPalette.palNumEntries; ++i) {
            const TPaletteEntry& e = LogPalette.palPalEntry[i];
            trailer[1 + 3 * i] = e.peRed;
            trailer[2 + 3 * i] = e.peGreen;
            trailer[3 + 3 * i] = e.peBlue;
        }
        WriteOrFail(Stream, trailer, kTrailerSize);
    }
    const int64_t end = Stream.Position();
    uint8_t dpi[4];
    Put16(dpi, unsigned(Clamp(XDpi(), 0, 65535)));
    Put16(dpi + 2, unsigned(Clamp(YDpi(), 0, 65535)));
    // Seeks back to offset 12 of the header to write both resolutions, clamped to 0..65535, then
    // returns to the end. The stream must therefore allow seeking, and it is left positioned just
    // after the file.
    Stream.SetPosition(start + 12);
    WriteOrFail(Stream, dpi, 4);
    Stream.SetPosition(end);
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}
