/*
 * Turns the frames a SANE device sent for one page into one packed DIB held in a byte vector.
 * Every frame is checked first (sample depth, kind, row length, enough bytes). The page height is
 * then settled, which for a three-pass page is the shortest of the three planes. The header and
 * the grey colour table are written next, and each source row is finally converted into the
 * bottom-up DIB rows. There are fast paths for 8-bit RGB, 8-bit grey and 1-bit data, and a general
 * path that goes through Sample8.
 */
#include "scan/SaneDib.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace scan {

namespace {

// The 2 GiB ceiling PackedDibSize enforces, kept in 64 bits so the size sum cannot overflow before
// the check.
constexpr int64_t kMaxDibBytes = int64_t(1) << 31;

// Row length padded to a multiple of 4 bytes: 10 pixels at 24 bits give (240+31)/32*4 = 32 bytes,
// at 1 bit (10+31)/32*4 = 4 bytes.
int64_t Stride(int Width, int BitCount) {
    return ((int64_t(Width) * BitCount + 31) / 32) * 4;
}
// Colour table entries: 2 to the bit count for indexed depths (1 gives 2, 8 gives 256), none for
// 24-bit.
int Colours(int BitCount) {
    return BitCount <= 8 ? 1 << BitCount : 0;
}

// Little-endian store, the byte order of the DIB header fields.
void Put32(uint8_t* P, uint32_t V) {
    P[0] = uint8_t(V);
    P[1] = uint8_t(V >> 8);
    P[2] = uint8_t(V >> 16);
    P[3] = uint8_t(V >> 24);
}

int Channels(int Kind) {
    return Kind == sfRgb ? 3 : 1;
}

// Sample I (0-based) of a row as an 8-bit value; 1-bit samples give 0 for a set bit
// (black) and 255 otherwise.
uint8_t Sample8(const uint8_t* Row, int64_t I, int Depth) {
    // Copied through memcpy because a 16-bit sample may sit at an odd address; only its high byte
    // is kept.
    switch (Depth) {
    case 1:
        return (Row[I >> 3] & (0x80 >> (I & 7))) ? 0 : 255;
    case 8:
        return Row[I];
    default: {
        uint16_t v;
        std::memcpy(&v, Row + I * 2, 2);
        return uint8_t(v >> 8);
    }
    }
}

// With Lines unknown (negative) the row count comes from the data, dropping any partial last row:
// 1000 bytes at 300 per line give 3 rows.
int64_t RowsOf(const TSaneFrame& F) {
    if (F.BytesPerLine <= 0)
        throw std::invalid_argument("frame without bytes per line");
    const int64_t have = int64_t(F.Data.size()) / F.BytesPerLine;
    if (F.Lines < 0)
        return have;
    if (have < F.Lines)
        throw std::invalid_argument("frame shorter than its lines");
    return F.Lines;
}

void CheckFrame(const TSaneFrame& F) {
    if (F.Depth != 1 && F.Depth != 8 && F.Depth != 16)
        throw std::invalid_argument("unsupported sample depth");
    if (F.Kind < sfGray || F.Kind > sfBlue)
        throw std::invalid_argument("unknown frame kind");
    if (F.PixelsPerLine <= 0)
        throw std::invalid_argument("frame without pixels");
    // Minimum bytes a row needs, rounded up to whole bytes: 10 RGB pixels at 8 bits need 30, 10
    // grey pixels at 1 bit need 2.
    const int64_t need = (int64_t(F.PixelsPerLine) * Channels(F.Kind) * F.Depth + 7) / 8;
    if (F.BytesPerLine < need)
        throw std::invalid_argument("bytes per line below the pixels");
}

} // namespace

size_t PackedDibSize(int Width, int Height, int BitCount) {
    if (Width <= 0 || Height <= 0)
        return 0;
    // Header of 40 bytes, 4 bytes per table entry, then the padded rows: 10x2 pixels at 8 bits
    // give 40+1024+12*2 = 1088.
    const int64_t size = 40 + 4 * int64_t(Colours(BitCount)) + Stride(Width, BitCount) * Height;
    return size > kMaxDibBytes ? 0 : size_t(size);
}

std::vector<uint8_t> SaneFramesToDib(const std::vector<TSaneFrame>& Frames, int BitCount, int XDpi,
                                     int YDpi) {
    if (Frames.empty())
        throw std::invalid_argument("no frames");
    if (BitCount != 1 && BitCount != 4 && BitCount != 8 && BitCount != 24)
        throw std::invalid_argument("unsupported bit count");
    for (const TSaneFrame& f : Frames)
        CheckFrame(f);

    const TSaneFrame& first = Frames.front();
    const bool colour = first.Kind != sfGray;
    // Grey frames must become 1, 4 or 8 bits and colour frames exactly 24, so colour is never
    // reduced to grey.
    if (colour != (BitCount == 24))
        throw std::invalid_argument("frame kind does not match the bit count");
    const int width = first.PixelsPerLine;
    int64_t height = RowsOf(first);
    // One frame per colour: red, green and blue, in any order, of equal size.
    const TSaneFrame* planes[3] = {nullptr, nullptr, nullptr};
    if (first.Kind == sfGray || first.Kind == sfRgb) {
        if (Frames.size() != 1)
            throw std::invalid_argument("more than one frame for a one-pass page");
    } else {
        if (Frames.size() != 3)
            throw std::invalid_argument("a three-pass page needs three frames");
        for (const TSaneFrame& f : Frames) {
            // Rejects grey or RGB frames mixed in, a colour given twice, and planes of differing
            // width; planes ends up indexed red 0, green 1, blue 2.
            if (f.Kind < sfRed || planes[f.Kind - sfRed] || f.PixelsPerLine != width)
                throw std::invalid_argument("three-pass frames do not fit together");
            planes[f.Kind - sfRed] = &f;
            height = std::min(height, RowsOf(f));
        }
    }
    // The height is clamped before narrowing to int so a huge row count cannot wrap into a small
    // valid size; it is then rejected explicitly.
    const size_t size = PackedDibSize(width, int(std::min<int64_t>(height, INT32_MAX)), BitCount);
    if (size == 0 || height > INT32_MAX)
        throw std::invalid_argument("page too large or empty");

    std::vector<uint8_t> dib(size);
    uint8_t* h = dib.data();
    const int colours = Colours(BitCount);
    const int64_t stride = Stride(width, BitCount);
    Put32(h + 0, 40);
    Put32(h + 4, uint32_t(width));
    // A positive height marks the rows as stored bottom-up.
    Put32(h + 8, uint32_t(height));
    h[12] = 1;
    h[14] = uint8_t(BitCount);
    Put32(h + 20, uint32_t(stride * height));
    // Dots per inch to pixels per metre, rounded: 300 dpi gives (3000000+127)/254 = 11811.
    Put32(h + 24, uint32_t((int64_t(XDpi) * 10000 + 127) / 254));
    Put32(h + 28, uint32_t((int64_t(YDpi) * 10000 + 127) / 254));
    Put32(h + 32, uint32_t(colours));
    uint8_t* table = h + 40;
    for (int i = 0; i < colours; ++i) {
        // Even grey ramp with blue, green and red equal; 4 bits give 16 steps of 17, 1 bit gives 0
        // and 255. The fourth byte stays zero from the vector's initialisation.
        const uint8_t v = uint8_t(i * 255 / (colours - 1));
        table[i * 4 + 0] = table[i * 4 + 1] = table[i * 4 + 2] = v;
    }
    uint8_t* pixels = table + 4 * colours;

    for (int64_t y = 0; y < height; ++y) {
        // Source row y lands at DIB row height-1-y because the DIB is bottom-up.
        uint8_t* out = pixels + (height - 1 - y) * stride;
        if (first.Kind == sfRgb && first.Depth == 8) {
            const uint8_t* row = first.Data.data() + y * first.BytesPerLine;
            for (int x = 0; x < width; ++x, row += 3) {
                out[x * 3 + 0] = row[2];
                out[x * 3 + 1] = row[1];
                out[x * 3 + 2] = row[0];
            }
            continue;
        }
        if (colour) {
            for (int x = 0; x < width; ++x) {
                uint8_t rgb[3];
                for (int c = 0; c < 3; ++c) {
                    const TSaneFrame& f = first.Kind == sfRgb ? first : *planes[c];
                    const uint8_t* row = f.Data.data() + y * f.BytesPerLine;
                    // An RGB frame interleaves the three samples of a pixel; a plane holds one
                    // sample per pixel.
                    const int64_t i = first.Kind == sfRgb ? int64_t(x) * 3 + c : x;
                    rgb[c] = Sample8(row, i, f.Depth);
                }
                out[x * 3 + 0] = rgb[2];
                out[x * 3 + 1] = rgb[1];
                out[x * 3 + 2] = rgb[0];
            }
            continue;
        }
        const uint8_t* row = first.Data.data() + y * first.BytesPerLine;
        if (BitCount == 8 && first.Depth == 8) {
            std::memcpy(out, row, size_t(width));
            continue;
        }
        if (BitCount == 1 && first.Depth == 1) {
            // SANE: a set bit is black; here index 0 is black.
            const int64_t bytes = (width + 7) / 8;
            // Bits past the width would be set by the inversion, so the last byte is masked: width
            // 10 gives 2 bytes and mask 0xC0.
            for (int64_t i = 0; i < bytes; ++i)
                out[i] = uint8_t(~row[i]);
            if (width % 8)
                out[bytes - 1] &= uint8_t(0xFF00 >> (width % 8));
            continue;
        }
        // The general path ORs bits into the row, so it relies on the vector starting zero-filled.
        for (int x = 0; x < width; ++x) {
            const uint8_t v = Sample8(row, x, first.Depth);
            switch (BitCount) {
            case 1:
                // The threshold is at half scale; index 1 is white.
                if (v >= 128)
                    out[x >> 3] |= uint8_t(0x80 >> (x & 7));
                break;
            case 4:
                // An even pixel fills the high nibble and an odd pixel the low one: value 200
                // (0xC8) at x=0 gives 0xC0, index 12.
                out[x >> 1] |= (x & 1) ? (v >> 4) : (v & 0xF0);
                break;
            default:
                out[x] = v;
                break;
            }
        }
    }
    return dib;
}

} // namespace scan
