/*
 * Reads and writes the portable bitmap, greymap and pixmap files P1 to P6. LoadImage parses the
 * header through TPnmInput and refuses a header whose raster could not fit in the bytes left in
 * the stream. It then fills each scan line from text numbers or binary rows, scaling samples to
 * 0..255 and storing colour as blue, green, red. SaveToStream picks the variant from the image
 * format and Binary, and emits numbers or bytes through TPnmOutput, which buffers them and must be
 * flushed at the end. Both methods report progress once per row, between a call at 0 and a call at
 * 100.
 */
#include "imaging/formats/PpmGraphic.h"

#include "imaging/Exceptions.h"
#include "imaging/LvMisc.h"
#include "imaging/Stream.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Size of the read and write buffers; TPnmOutput writes its buffer to the stream each time it
// fills to this size.
constexpr int kBufferSize = 4096;
// Longest line a text raster may reach through Number; a number that would pass it starts a new
// line instead.
constexpr int kMaxLine = 69;

[[noreturn]] void NotValid() {
    throw ELumivorError("Not a valid PPM file");
}

bool IsDigit(int C) {
    return C >= '0' && C <= '9';
}

// Reads the file through a 4096-byte buffer. Text reads get one line feed after the
// last byte, so that a number at the very end is closed; binary samples never do,
// so a raster one byte short is refused rather than completed with a line feed.
class TPnmInput {
public:
    explicit TPnmInput(TStream& S) : m_S(S) {}

    // Once the end has been met, m_Ended stops any further stream read, so the next call throws
    // even in text mode: a number can be closed by the supplied line feed, but nothing can be read
    // past it.
    int Get(bool Text = true) {
        if (m_Pos == m_Len) {
            m_Len = m_Ended ? 0 : int(m_S.Read(m_Buffer, kBufferSize));
            m_Pos = 0;
            if (m_Len <= 0) {
                m_Len = 0;
                if (!Text || m_Ended)
                    NotValid();
                m_Ended = true;
                return '\n';
            }
        }
        return m_Buffer[m_Pos++];
    }

    // Consumes up to and including the line feed; at the end of the file the line feed Get
    // supplies closes the comment.
    void SkipComment() {
        while (Get() != '\n') {
        }
    }

    // Skips everything up to the first digit (comments too), takes the digits and
    // consumes the character after them.
    int64_t Integer() {
        int c = Get();
        while (!IsDigit(c)) {
            if (c == '#')
                SkipComment();
            c = Get();
        }
        int64_t value = 0;
        while (IsDigit(c)) {
            // Digits after the value reaches 2^40 are consumed but no longer added, so an endless
            // run of digits cannot overflow int64; the header checks refuse such a value, and
            // scale clamps it as a sample.
            if (value < (int64_t(1) << 40))
                value = value * 10 + (c - '0');
            c = Get();
        }
        // A comment right after a number is consumed here, so the next read starts on the
        // following line.
        if (c == '#')
            SkipComment();
        return value;
    }

    // One plain-bitmap digit: "0101" and "0 1 0 1" are the same four pixels.
    int Bit() {
        int c = Get();
        while (!IsDigit(c)) {
            if (c == '#')
                SkipComment();
            c = Get();
        }
        // Only the single digit is consumed, which is what lets P1 pixels run together without
        // separators.
        return c - '0';
    }

    // Takes whole runs from the buffer with memcpy; when the buffer is empty, one byte comes
    // through a binary Get, which refills the buffer or throws at the end of the stream.
    void Bytes(uint8_t* Out, int64_t Count) {
        while (Count > 0) {
            if (m_Pos == m_Len) {
                *Out++ = uint8_t(Get(false));
                --Count;
                continue;
            }
            const int64_t n = Min<int64_t>(Count, m_Len - m_Pos);
            std::memcpy(Out, m_Buffer + m_Pos, size_t(n));
            m_Pos += int(n);
            Out += n;
            Count -= n;
        }
    }

private:
    TStream& m_S;
    uint8_t m_Buffer[kBufferSize];
    int m_Pos = 0;
    int m_Len = 0;
    bool m_Ended = false;
};

class TPnmOutput {
public:
    explicit TPnmOutput(TStream& S) : m_S(S) {}

    // Copies in pieces that fit the free space, writing the buffer out each time it fills;
    // anything less than a full buffer reaches the stream only through Flush.
    void Put(const char* Text, size_t Count) {
        while (Count > 0) {
            const size_t n = Min(Count, size_t(kBufferSize - m_Len));
            std::memcpy(m_Buffer + m_Len, Text, n);
            m_Len += int(n);
            Text += n;
            Count -= n;
            if (m_Len == kBufferSize)
                Flush();
        }
    }
    void Put(const std::string& Text) { Put(Text.data(), Text.size()); }
    void Byte(uint8_t B) { Put(reinterpret_cast<const char*>(&B), 1); }

    // Numbers separated by one blank, or by a line feed where the blank and the
    // number would make the line longer than 69 characters.
    void Number(int Value) {
        // Twelve characters hold any int with its sign and the terminator.
        char text[12];
        const int n = std::snprintf(text, sizeof text, "%d", Value);
        // m_Line counts characters since the last line feed Number wrote. At 66, a three-digit
        // number needs 66 + 1 + 3 = 70 > 69 and so goes on a new line; the very first number takes
        // no separator.
        if (m_Line > 0) {
            if (m_Line + 1 + n > kMaxLine) {
                Put("\n", 1);
                m_Line = 0;
            } else {
                Put(" ", 1);
                ++m_Line;
            }
        }
        Put(text, size_t(n));
        m_Line += n;
    }

    // Must be called after the last Put, since the class has no destructor that writes what
    // remains.
    void Flush() {
        if (m_Len > 0)
            m_S.WriteBuffer(m_Buffer, m_Len);
        m_Len = 0;
    }

private:
    TStream& m_S;
    char m_Buffer[kBufferSize];
    int m_Len = 0;
    int m_Line = 0;
};

// Weighted brightness in parts of 30, 60 and 10, used to compare the two palette entries of a
// black-and-white image: white (255, 255, 255) gives 25500 and black gives 0.
int Brightness(const TPaletteEntry& E) {
    return 30 * E.peRed + 60 * E.peGreen + 10 * E.peBlue;
}

} // namespace

void TPpmGraphic::LoadImage(TStream& Stream, int) {
    int previous = 255;
    // FireProgress receives the last reported value and returns the new one, which each later call
    // passes back.
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    // Measured before any byte is consumed, so the header bytes also count toward what the raster
    // check allows.
    const int64_t available = Stream.Size() - Stream.Position();
    TPnmInput in(Stream);
    if (in.Get() != 'P')
        NotValid();
    // The character after P selects the variant; no separator is needed before the width, because
    // Integer skips anything that is not a digit.
    const int kind = in.Get() - '0';
    if (kind < 1 || kind > 6)
        NotValid();
    Binary = kind >= 4;
    const int64_t width = in.Integer();
    const int64_t height = in.Integer();
    // Keeping the width within INT32_MAX / 32 means that width times 32 still fits in an int.
    if (width < 1 || height < 1 || width > INT32_MAX / 32 || height > INT32_MAX)
        NotValid();
    int64_t maxValue = 1;
    // Bitmaps (P1 and P4) have no maximum value in their header; they keep 1 and never call scale.
    if (kind != 1 && kind != 4) {
        maxValue = in.Integer();
        if (maxValue < 1 || maxValue > 65535)
            NotValid();
    }
    const int channels = (kind == 3 || kind == 6) ? 3 : 1;
    // A maximum above 255 means two bytes per binary sample, read high byte first by sample below.
    const int sampleBytes = maxValue > 255 ? 2 : 1;
    // The fewest bytes the raster can take: a digit per text sample, the exact size of
    // a binary one. A header that claims more than the file holds is refused before
    // anything is allocated.
    const int64_t samples = width * height * channels;
    // For example, P6 at 100 by 50 with maximum 255 needs 15000 bytes, and P4 at width 10 needs 2
    // bytes a row. The products stay within int64, since the width is below 2^26 and the height
    // below 2^31.
    const int64_t needed = kind == 4   ? (width + 7) / 8 * height
                           : kind >= 5 ? samples * sampleBytes
                                       : samples;
    if (needed > available)
        NotValid();

    const TImageFormat format = (kind == 1 || kind == 4) ? ifBlackWhite
                                : channels == 1          ? ifGray256
                                                         : ifTrueColor;
    NewImage(int(width), int(height), format, nullptr, 0, 0);
    // Clamps a sample to maxValue and maps it to 0..255 with rounding: with maximum 15, 7 becomes
    // (1785 + 7) / 15 = 119; with maximum 65535, 32768 becomes 128; with maximum 255, values pass
    // through unchanged.
    auto scale = [&](int64_t V) {
        V = Min(V, maxValue);
        return maxValue == 255 ? int(V) : int((V * 255 + maxValue / 2) / maxValue);
    };
    std::vector<uint8_t> raw;
    if (kind >= 4)
        raw.resize(size_t(kind == 4 ? (width + 7) / 8 : width * channels * sampleBytes));
    const int w = int(width);
    for (int y = 0; y < int(height); ++y) {
        uint8_t* row = ScanLine(y);
        switch (kind) {
        case 1:
            for (int x = 0; x < w; ++x)
                SetPixelIndex(x, y, in.Bit() ^ 1);
            break;
        case 2:
            for (int x = 0; x < w; ++x)
                row[x] = uint8_t(scale(in.Integer()));
            break;
        case 3:
            for (int x = 0; x < w; ++x) {
                const int r = scale(in.Integer());
                const int g = scale(in.Integer());
                const int b = scale(in.Integer());
                // Scan lines hold colour as blue, green, red, the reverse of the file's order.
                row[3 * x] = uint8_t(b);
                row[3 * x + 1] = uint8_t(g);
                row[3 * x + 2] = uint8_t(r);
            }
            break;
        case 4:
            in.Bytes(raw.data(), int64_t(raw.size()));
            for (size_t i = 0; i < raw.size(); ++i)
                row[i] = uint8_t(~raw[i]);
            break;
        default: {
            in.Bytes(raw.data(), int64_t(raw.size()));
            auto sample = [&](int64_t I) {
                return sampleBytes == 1 ? scale(raw[size_t(I)])
                                        : scale((raw[size_t(2 * I)] << 8) | raw[size_t(2 * I + 1)]);
            };
            if (channels == 1)
                for (int x = 0; x < w; ++x)
                    row[x] = uint8_t(sample(x));
            else
                for (int x = 0; x < w; ++x) {
                    row[3 * x] = uint8_t(sample(3 * x + 2));
                    row[3 * x + 1] = uint8_t(sample(3 * x + 1));
                    row[3 * x + 2] = uint8_t(sample(3 * x));
                }
            break;
        }
        }
        previous = FireProgress(this, y + 1, 0, previous, height, OnProgress);
    }
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}

void TPpmGraphic::SaveToStream(TStream& Stream) {
    // An empty image throws the same message the reader uses for bad files.
    if (IsEmpty())
        throw ELumivorError("Not a valid PPM file");
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    const TImageFormat format = ImageFormat();
    const bool grey = format == ifGray16 || format == ifGray256;
    // Black-and-white gives 1, the two grey formats give 2 and every other format gives 3; Binary
    // adds 3, for P4, P5 or P6.
    const int kind = (format == ifBlackWhite ? 1 : grey ? 2 : 3) + (Binary ? 3 : 0);
    const int w = Width(), h = Height();
    TPnmOutput out(Stream);
    char line[64];
    std::snprintf(line, sizeof line, "P%d\n# Created By Lumivor Image Library\n%d %d\n", kind, w,
                  h);
    out.Put(line);
    // Every variant except the bitmaps declares 255 as its maximum, which matches greyOf and the
    // 8-bit colour components.
    if (kind != 1 && kind != 4)
        out.Put("255\n");
    // Bit 1 of the file is black whichever palette entry is the darker one.
    const int black =
        format == ifBlackWhite && LogPalette.palNumEntries >= 2 &&
                Brightness(LogPalette.palPalEntry[1]) < Brightness(LogPalette.palPalEntry[0])
            ? 1
            : 0;
    // ifGray16 indices 0..15 are spread over 0..255 by multiplying by 17 (15 gives 255); ifGray256
    // indices are written unchanged as grey levels.
    auto greyOf = [&](int X, int Y) {
        const int index = GetPixelIndex(X, Y);
        return format == ifGray16 ? index * 17 : index;
    };
    // One packed P4 row: eight pixels a byte, the first pixel in the top bit, and unused low bits
    // of the last byte left 0. Pixel 10, for example, sets 0x20 in byte 1.
    std::vector<uint8_t> packed(size_t((w + 7) / 8));
    for (int y = 0; y < h; ++y) {
        switch (kind) {
        case 1:
            for (int x = 0; x < w; ++x)
                out.Number(GetPixelIndex(x, y) == black ? 1 : 0);
            break;
        case 2:
            for (int x = 0; x < w; ++x)
                out.Number(greyOf(x, y));
            break;
        case 3:
            for (int x = 0; x < w; ++x) {
                const TColor c = GetPixel(x, y);
                out.Number(RedOf(c));
                out.Number(GreenOf(c));
                out.Number(BlueOf(c));
            }
            break;
        case 4:
            std::fill(packed.begin(), packed.end(), 0);
            for (int x = 0; x < w; ++x)
                if (GetPixelIndex(x, y) == black)
                    packed[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            out.Put(reinterpret_cast<const char*>(packed.data()), packed.size());
            break;
        case 5:
            for (int x = 0; x < w; ++x)
                out.Byte(uint8_t(greyOf(x, y)));
            break;
        default:
            for (int x = 0; x < w; ++x) {
                const TColor c = GetPixel(x, y);
                const char rgb[3] = {char(RedOf(c)), char(GreenOf(c)), char(BlueOf(c))};
                out.Put(rgb, 3);
            }
            break;
        }
        previous = FireProgress(this, y + 1, 0, previous, h, OnProgress);
    }
    // Text variants end with a line feed; binary ones end on the last raster byte.
    if (kind <= 3)
        out.Put("\n");
    // Without this the last partly filled buffer would never reach the stream.
    out.Flush();
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}
