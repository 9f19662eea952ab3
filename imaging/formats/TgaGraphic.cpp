/*
 * Reads and writes Truevision Targa files. LoadFromStream takes the whole stream into memory
 * through StreamFromStart, so offsets count from the image's first byte. It then checks the
 * header, builds a 256-entry palette, and expands plain or run-length pixels into one buffer in
 * file row order before copying each row into its scan line, flipping bottom-up files.
 * SaveToStream writes an uncompressed 8-bit colour-mapped or 24-bit file, bottom row first.
 */
#include "imaging/formats/TgaGraphic.h"
#include "imaging/LittleEndian.h"

#include "imaging/LvMisc.h"
#include "imaging/Stream.h"
#include "imaging/formats/ReadLimits.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kHeaderSize = 18;

[[noreturn]] void HeaderFailed() {
    throw EGbmError("gbm_read_header failed.");
}
[[noreturn]] void DataFailed() {
    throw EGbmError("gbm_read_data failed.");
}


// A 15 or 16-bit value: 5 bits each of red, green and blue, red highest.
TPaletteEntry Entry16(uint16_t V) {
    // Each 5-bit component is multiplied by 8, so the brightest value, 31, gives 248 rather than
    // 255.
    return {uint8_t(((V >> 10) & 31) * 8), uint8_t(((V >> 5) & 31) * 8), uint8_t((V & 31) * 8), 0};
}

} // namespace

void TTgaGraphic::LoadFromStream(TStream& Stream) {
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    TMemoryStream copy;
    TStream& s = StreamFromStart(Stream, copy);
    const int64_t size = s.Size();
    if (size < kHeaderSize)
        HeaderFailed();
    // The whole file is held in memory; each later offset is checked against its size before it is
    // read.
    std::vector<uint8_t> file(static_cast<size_t>(size));
    s.SetPosition(0);
    if (s.Read(file.data(), size) != size)
        HeaderFailed();
    const uint8_t* h = file.data();

    const int idLength = h[0], mapType = h[1], imageType = h[2];
    const int mapFirst = Get16(h + 3), mapLength = Get16(h + 5), mapEntryBits = h[7];
    const int width = Get16(h + 12), height = Get16(h + 14), bits = h[16];
    // Bit 5 of the descriptor byte marks rows stored top first; otherwise the first row in the
    // file is the bottom one.
    const bool topDown = (h[17] & 0x20) != 0;
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3; the & 7 below maps them onto the
    // same kind.
    const bool rle = imageType >= 9;
    const int kind = imageType & 7; // 1 mapped, 2 true colour, 3 grey
    const bool mapEntryOk =
        mapEntryBits == 15 || mapEntryBits == 16 || mapEntryBits == 24 || mapEntryBits == 32;
    bool accepted = false;
    if (imageType == 1 || imageType == 9)
        accepted = mapType == 1 && bits == 8 && mapEntryOk;
    else if (imageType == 2 || imageType == 10)
        accepted = bits == 15 || bits == 16 || bits == 24 || bits == 32;
    else if (imageType == 3 || imageType == 11)
        accepted = bits == 8;
    // A colour map is validated even for true-colour and grey images; its entries are then
    // skipped, but still stepped over.
    if (!accepted || mapType > 1 || (mapType == 1 && !mapEntryOk) || width < 1 || height < 1)
        HeaderFailed();
    // 15 and 16 bits take two bytes, 24 bits three and 32 bits four; all except 8 and 24 bits are
    // converted to three bytes a pixel below.
    const int pixelBytes = (bits + 7) / 8;
    const TImageFormat format = bits == 8 ? ifColor256 : ifTrueColor;
    // Fits int64 with room to spare: at most 65535 × 65535 × 4.
    const int64_t decoded = int64_t(width) * height * pixelBytes;

    // The image ID field follows the header and is skipped.
    int64_t p = kHeaderSize + idLength;
    TLogPalette palette{};
    palette.palVersion = kPaletteVersion;
    palette.palNumEntries = 256;
    if (mapType == 1) {
        const int entryBytes = (mapEntryBits + 7) / 8;
        if (p + int64_t(mapLength) * entryBytes > size)
            DataFailed();
        // Entries placed past index 255 are stepped over; indices the map does not reach stay
        // zero, which is black.
        for (int i = 0; i < mapLength; ++i, p += entryBytes) {
            const int index = mapFirst + i;
            if (kind != 1 || index > 255)
                continue;
            const uint8_t* e = file.data() + p;
            // Two-byte entries go through Entry16; wider ones are stored blue, green, red, and a
            // fourth byte is ignored.
            palette.palPalEntry[index] =
                entryBytes == 2 ? Entry16(Get16(e)) : TPaletteEntry{e[2], e[1], e[0], 0};
        }
    }
    // Grey images get a ramp in which entry i is grey level i, replacing anything a map gave.
    if (kind == 3)
        for (int i = 0; i < 256; ++i)
            palette.palPalEntry[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};

    // Plain pixels are all there; a run-length packet gives at most 128 pixels for
    // one byte and a pixel. A file that cannot hold its pixels is refused before
    // anything is allocated.
    const int64_t rest = size - p;
    // Example: a 1000 × 1000 run-length image has a million pixels, so at least 7813 bytes must
    // follow the header and map.
    if ((!rle && rest < decoded) || (rle && decoded / pixelBytes > rest * 128))
        DataFailed();
    // The pixels in file order, rows as the file has them.
    std::vector<uint8_t> pixels(static_cast<size_t>(decoded));
    const uint8_t* in = file.data() + p;
    const uint8_t* end = file.data() + size;
    if (!rle) {
        if (end - in < decoded)
            DataFailed();
        std::memcpy(pixels.data(), in, pixels.size());
    } else {
        uint8_t* out = pixels.data();
        uint8_t* outEnd = out + decoded;
        // Packets are decoded over the whole image buffer, so a packet may carry from one row into
        // the next.
        while (out < outEnd) {
            if (in >= end)
                DataFailed();
            const uint8_t packet = *in++;
            // The packet's low seven bits give 1 to 128 pixels; the count is cut to the pixels
            // still missing, so a packet running past the image's end writes nothing further.
            const int64_t count = Min<int64_t>((packet & 0x7F) + 1, (outEnd - out) / pixelBytes);
            // A repeat packet carries one pixel value, copied count times; any other packet
            // carries count literal pixels.
            if (packet & 0x80) {
                if (end - in < pixelBytes)
                    DataFailed();
                for (int64_t i = 0; i < count; ++i, out += pixelBytes)
                    std::memcpy(out, in, size_t(pixelBytes));
                in += pixelBytes;
            } else {
                const int64_t bytes = count * pixelBytes;
                if (end - in < bytes)
                    DataFailed();
                std::memcpy(out, in, size_t(bytes));
                in += bytes;
                out += bytes;
            }
        }
    }

    NewImage(width, height, format, format == ifColor256 ? &palette : nullptr, 0, 0);
    const size_t rowBytes = size_t(width) * pixelBytes;
    for (int i = 0; i < height; ++i) {
        const uint8_t* src = pixels.data() + size_t(i) * rowBytes;
        // In a bottom-up file, file row 0 goes to the last scan line.
        uint8_t* dst = ScanLine(topDown ? i : height - 1 - i);
        switch (pixelBytes) {
        case 1:
            std::memcpy(dst, src, rowBytes);
            break;
        case 2:
            for (int x = 0; x < width; ++x) {
                const TPaletteEntry c = Entry16(Get16(src + 2 * x));
                dst[3 * x] = c.peBlue;
                dst[3 * x + 1] = c.peGreen;
                dst[3 * x + 2] = c.peRed;
            }
            break;
        // 24-bit pixels are already blue, green, red, as the scan line holds them.
        case 3:
            std::memcpy(dst, src, rowBytes);
            break;
        // 32-bit pixels keep their first three bytes and drop the fourth.
        default:
            for (int x = 0; x < width; ++x)
                std::memcpy(dst + 3 * x, src + 4 * x, 3);
            break;
        }
        previous = FireProgress(this, i + 1, 0, previous, height, OnProgress);
    }
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}

void TTgaGraphic::SaveToStream(TStream& Stream) {
    const TImageFormat format = ImageFormat();
    // Only 8-bit grey or palette images and 24-bit images can be written; a grey image goes out
    // colour-mapped with its own palette.
    if (IsEmpty() || (format != ifGray256 && format != ifColor256 && format != ifTrueColor))
        throw ETgaError("TARGA image must be true color or 8 bit with palette");
    // Width and height are 16-bit fields in the header.
    if (Width() > 65535 || Height() > 65535)
        throw EGbmError("gbm_write failed.");
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    const bool mapped = format != ifTrueColor;
    const int width = Width(), height = Height();
    std::vector<uint8_t> head(kHeaderSize, 0);
    // Byte 1 is the colour-map type and byte 2 the image type: 1 for colour-mapped, 2 for true
    // colour, both uncompressed. Descriptor byte 17 stays 0, meaning bottom-up rows.
    head[1] = mapped ? 1 : 0;
    head[2] = mapped ? 1 : 2;
    if (mapped) {
        head[5] = 0; // 256 entries from entry 0
        head[6] = 1;
        head[7] = 24;
    }
    // Dimensions are written low byte first.
    head[12] = uint8_t(width);
    head[13] = uint8_t(width >> 8);
    head[14] = uint8_t(height);
    head[15] = uint8_t(height >> 8);
    head[16] = mapped ? 8 : 24;
    if (mapped) {
        // The map always holds 256 three-byte entries in blue, green, red order; entries past
        // palNumEntries stay 0.
        head.resize(kHeaderSize + 256 * 3, 0);
        for (int i = 0; i < 256 && i < LogPalette.palNumEntries; ++i) {
            const TPaletteEntry& e = LogPalette.palPalEntry[i];
            uint8_t* m = head.data() + kHeaderSize + 3 * i;
            m[0] = e.peBlue;
            m[1] = e.peGreen;
            m[2] = e.peRed;
        }
    }
    Stream.WriteBuffer(head.data(), int64_t(head.size()));
    const int64_t rowBytes = int64_t(width) * (mapped ? 1 : 3);
    for (int i = 0; i < height; ++i) {
        // Bottom-up order: the last scan line goes out first, rowBytes from each.
        Stream.WriteBuffer(ScanLine(height - 1 - i), rowBytes);
        previous = FireProgress(this, i + 1, 0, previous, height, OnProgress);
    }
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}
