// Fuzz entry points and seeds of the PCX, DCX, Targa, PBM/PGM/PPM, ICO, metafile and
// EPS readers: files of our writers in every format they take, and small hand-made
// files for the variants our writers never make (run-length Targa, 16-bit and
// top-down Targa, plain PNM, 1-bit planes in PCX, alpha and PNG icons, Windows
// metafile drawing records, EPS with either preview).
#include "FuzzEntries.h"

#include "imaging/Exceptions.h"
#include "imaging/Stream.h"
#include "imaging/formats/DcxGraphic.h"
#include "imaging/formats/EpsGraphic.h"
#include "imaging/formats/IconGraphic.h"
#include "imaging/formats/MetafileGraphic.h"
#include "imaging/formats/PcxGraphic.h"
#include "imaging/formats/PpmGraphic.h"
#include "imaging/formats/TgaGraphic.h"
#include "imaging/formats/TiffGraphic.h"

#include <QBuffer>
#include <QImage>

#include <new>
#include <string>

namespace fuzz {

namespace {

// Works like the entry in FuzzEntries.cpp, but goes through ImageToLoad and LoadFromStream. The
// page count is asked for only when Pages is true, at most three pages are read, and each starts
// at position 0 in a fresh reader. Only the library's Exception and bad_alloc are swallowed;
// anything else reaches the fuzzer.
template <class T> int Read(const uint8_t* Data, size_t Size, bool Pages = false) {
    try {
        TReadOnlyMemoryStream stream(Data, int64_t(Size));
        T counter;
        const int count = Pages ? counter.GetImageCount(stream) : 1;
        for (int page = 1; page <= count && page <= 3; ++page) {
            stream.SetPosition(0);
            T reader;
            reader.ImageToLoad = page;
            reader.LoadFromStream(stream);
            // Reading the last pixel touches the end of the decoded buffer.
            if (!reader.IsEmpty())
                (void)reader.GetPixel(reader.Width() - 1, reader.Height() - 1);
        }
    } catch (const Exception&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

// Paints the same pattern as in FuzzEntries.cpp. With W 40, as for the icons, x * 20 wraps, so x
// 13 gives a first channel of 4.
void Paint(TDibGraphic& G, TImageFormat Format, int W, int H) {
    G.NewImage(W, H, Format, nullptr, 72, 72);
    const int entries = HasPalette(Format) ? G.LogPalette.palNumEntries : 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (entries > 0)
                G.SetPixelIndex(x, y, (x + 3 * y) % entries);
            else
                G.SetPixel(x, y, RGBToColor(uint8_t(x * 20), uint8_t(y * 30), uint8_t(x * y)));
        }
}

// W and H default to 11 by 7; callers pass other sizes for icons and EPS previews.
template <class T> std::vector<uint8_t> Write(TImageFormat Format, int W = 11, int H = 7) {
    T graphic;
    Paint(graphic, Format, W, H);
    TMemoryStream s;
    graphic.SaveToStream(s);
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

std::vector<uint8_t> Bytes(const std::string& S) {
    return std::vector<uint8_t>(S.begin(), S.end());
}

// Writes the low byte, then the high byte. A negative V keeps its two's-complement bytes, so -12
// is written F4 FF.
void Put16(std::vector<uint8_t>& B, int V) {
    B.push_back(uint8_t(V));
    B.push_back(uint8_t(unsigned(V) >> 8));
}
// Little-endian, low byte first.
void Put32(std::vector<uint8_t>& B, uint32_t V) {
    for (int i = 0; i < 4; ++i)
        B.push_back(uint8_t(V >> (8 * i)));
}

// The six formats the PCX seeds are written in.
const TImageFormat kAll[] = {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor};

std::vector<std::vector<uint8_t>> PcxSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (TImageFormat f : kAll)
        seeds.push_back(Write<TPcxGraphic>(f));
    // 1-bit planes and a run across rows.
    std::vector<uint8_t> planar(128, 0);
    // A 128-byte block, zero except for the bytes set below.
    planar[0] = 10;
    planar[1] = 5;
    planar[2] = 1;
    planar[3] = 1;
    planar[8] = 2;
    planar[10] = 1;
    planar[65] = 4;
    planar[66] = 2;
    // These six bytes follow the 128-byte block, starting at offset 128.
    planar.insert(planar.end(), {0xC4, 0xA0, 0xC4, 0x60, 0xC8, 0x20});
    seeds.push_back(planar);
    return seeds;
}

std::vector<std::vector<uint8_t>> DcxSeeds() {
    TMemoryStream s;
    // Three pages of different formats appended to one stream form a single seed, which FuzzDcx
    // reads page by page.
    for (TImageFormat f : {ifBlackWhite, ifColor256, ifTrueColor}) {
        TDcxGraphic page;
        Paint(page, f, 6, 4);
        page.AppendToStream(s);
    }
    return {std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size())};
}

// Builds an 18-byte header and appends Rest. Byte 1 is 1 only when MapBits is non-zero, and
// MapLength goes in bytes 5 and 6, low byte first. W and H keep only their low byte, with a zero
// high byte, so sizes above 255 wrap.
std::vector<uint8_t> Tga(int Type, int Bits, int W, int H, int Descriptor,
                         const std::vector<uint8_t>& Rest, int MapBits = 0, int MapLength = 0) {
    std::vector<uint8_t> b = {0,
                              uint8_t(MapBits ? 1 : 0),
                              uint8_t(Type),
                              0,
                              0,
                              uint8_t(MapLength),
                              uint8_t(MapLength >> 8),
                              uint8_t(MapBits),
                              0,
                              0,
                              0,
                              0,
                              uint8_t(W),
                              0,
                              uint8_t(H),
                              0,
                              uint8_t(Bits),
                              uint8_t(Descriptor)};
    b.insert(b.end(), Rest.begin(), Rest.end());
    return b;
}

std::vector<std::vector<uint8_t>> TgaSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (TImageFormat f : {ifGray256, ifColor256, ifTrueColor})
        seeds.push_back(Write<TTgaGraphic>(f));
    // Each hand-made seed passes Type, Bits, size and Descriptor straight into the header; Rest
    // holds the bytes after it.
    seeds.push_back(Tga(10, 24, 3, 2, 0x20, {0x82, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 1, 2, 3}));
    seeds.push_back(Tga(2, 16, 2, 2, 0, {0x1F, 0x7C, 0x21, 0x04, 0xE0, 0x03, 0, 0}));
    seeds.push_back(Tga(11, 8, 4, 2, 0, {0x87, 0x40}));
    // The only seed with a map: MapBits 32 and MapLength 2 make bytes 1, 5, 6 and 7 read 1, 2, 0
    // and 32.
    seeds.push_back(Tga(9, 8, 2, 2, 0, {1, 2, 3, 4, 4, 5, 6, 7, 0x83, 1}, 32, 2));
    seeds.push_back(Tga(10, 32, 2, 1, 8, {0x01, 1, 2, 3, 4, 5, 6, 7, 8}));
    return seeds;
}

std::vector<std::vector<uint8_t>> PnmSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // Four formats, each saved once with Binary off and once with it on, give eight seeds.
    for (TImageFormat f : {ifBlackWhite, ifGray16, ifColor256, ifTrueColor})
        for (bool binary : {false, true}) {
            TPpmGraphic g;
            Paint(g, f, 11, 7);
            g.Binary = binary;
            TMemoryStream s;
            g.SaveToStream(s);
            seeds.emplace_back(s.Memory(), s.Memory() + s.Size());
        }
    seeds.push_back(Bytes("P1\n# c\n3 2\n010\n1 1 0\n"));
    seeds.push_back(Bytes("P2 2 2 15\n0 15\n7 3\n"));
    // The explicit length 28 keeps the embedded zero bytes, where a plain C string would end. That
    // is 16 header characters plus 12 sample bytes: two bytes each for the 6 samples of the 1 by 2
    // image at maxval 65535.
    seeds.push_back(Bytes(std::string("P6\n#x\n1 2 65535\n\xFF\xFF\x00\x10\x80\x00\x01\x02\x03\x04"
                                      "\x05\x06",
                                      28)));
    return seeds;
}

std::vector<std::vector<uint8_t>> IcoSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // These are 40 by 20, wider than the 11 by 7 default.
    for (TImageFormat f : {ifColor16, ifTrueColor})
        seeds.push_back(Write<TIconGraphic>(f, 40, 20));
    // Two entries: a 2 x 2 32-bit one with alpha, and a PNG.
    std::vector<uint8_t> bmp;
    // The bitmap entry is 64 bytes: a 40-byte header of three 32-bit values, two 16-bit values and
    // six zero words, then four 4-byte pixels, then two 32-bit words of 0x40.
    for (uint32_t v : {40u, 2u, 4u})
        Put32(bmp, v);
    Put16(bmp, 1);
    Put16(bmp, 32);
    for (int i = 0; i < 6; ++i)
        Put32(bmp, 0);
    for (int i = 0; i < 4; ++i)
        bmp.insert(bmp.end(), {uint8_t(i * 60), 0x80, 0x20, uint8_t(i * 80)});
    for (int i = 0; i < 2; ++i)
        Put32(bmp, 0x40);
    // The second entry's data is a PNG written by Qt into pngBytes through a QBuffer.
    QImage image(3, 3, QImage::Format_ARGB32);
    image.fill(qRgba(10, 200, 30, 128));
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The directory is 6 bytes of three 16-bit values plus two 16-byte entries. So the first image
    // starts at 38 and the PNG at 38 + 64 = 102.
    std::vector<uint8_t> ico;
    Put16(ico, 0);
    Put16(ico, 1);
    Put16(ico, 2);
    ico.insert(ico.end(), {2, 2, 0, 0});
    Put16(ico, 1);
    Put16(ico, 32);
    Put32(ico, uint32_t(bmp.size()));
    Put32(ico, 38);
    // Second entry: 3 and 3 as its first two bytes, matching the QImage, with the PNG's length and
    // offset.
    ico.insert(ico.end(), {3, 3, 0, 0});
    Put16(ico, 1);
    Put16(ico, 32);
    Put32(ico, uint32_t(pngBytes.size()));
    Put32(ico, uint32_t(38 + bmp.size()));
    ico.insert(ico.end(), bmp.begin(), bmp.end());
    ico.insert(ico.end(), pngBytes.begin(), pngBytes.end());
    seeds.push_back(ico);
    return seeds;
}

// The first field counts 16-bit words: 3 for itself and the function, plus one per argument, so n
// words make 6 + 2n bytes. For example, {100, 200} writes 5 and takes 10 bytes.
void Record(std::vector<uint8_t>& B, int Function, const std::vector<int>& Words) {
    Put32(B, uint32_t(3 + Words.size()));
    Put16(B, Function);
    for (int w : Words)
        Put16(B, w);
}

// Hand-made metafile: two fixed blocks of 22 and 18 bytes, then the drawing records written by
// Record, ending with a record of function 0.
std::vector<uint8_t> WindowsMetafile() {
    std::vector<uint8_t> b;
    Put32(b, 0x9AC6CDD7);
    for (int v : {0, 0, 0, 200, 100, 1440})
        Put16(b, v);
    Put32(b, 0);
    Put16(b, 0);
    for (int v : {1, 9, 0x300})
        Put16(b, v);
    Put32(b, 0);
    Put16(b, 4);
    Put32(b, 0);
    Put16(b, 0);
    Record(b, 0x020C, {100, 200});
    Record(b, 0x02FC, {2, 0xFF, 0, 3});
    Record(b, 0x012D, {0});
    Record(b, 0x02FA, {1, 3, 0, 0x80, 0});
    Record(b, 0x012D, {1});
    // Text packs two characters into each 16-bit word, first character in the low byte, so 'S' |
    // ('a' << 8) is written S then a.
    Record(b, 0x02FB, {-12, 0, 0, 0, 700, 1, 0, 'S' | ('a' << 8), 'n' | ('s' << 8), 0});
    Record(b, 0x012D, {2});
    Record(b, 0x041B, {50, 100, 0, 0});
    Record(b, 0x0418, {90, 190, 10, 110});
    Record(b, 0x0324, {3, 0, 0, 50, 90, 100, 0});
    Record(b, 0x0538, {2, 3, 3, 0, 0, 9, 9, 0, 9, 20, 20, 29, 29, 20, 29});
    Record(b, 0x0214, {5, 5});
    Record(b, 0x0213, {95, 195});
    Record(b, 0x0521, {2, 'O' | ('K' << 8), 40, 20});
    Record(b, 0x0A32, {60, 20, 3, 0, 'a' | ('b' << 8), 'c'});
    Record(b, 0x041F, {0xFF, 0, 3, 3});
    Record(b, 0x001E, {});
    Record(b, 0x0127, {-1});
    Record(b, 0x061D, {0x0021, 0x00F0, 10, 10, 80, 150});
    Record(b, 0, {});
    return b;
}

std::vector<std::vector<uint8_t>> MetafileSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (TImageFormat f : {ifBlackWhite, ifColor256, ifTrueColor})
        seeds.push_back(Write<TMetaFileGraphic>(f));
    seeds.push_back(WindowsMetafile());
    return seeds;
}

std::vector<std::vector<uint8_t>> EpsSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // Both previews are 5 by 4; only their bytes are kept.
    const std::vector<uint8_t> tiff = Write<TTiffGraphic>(ifColor16, 5, 4);
    const std::vector<uint8_t> metafile = Write<TMetaFileGraphic>(ifTrueColor, 5, 4);
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<uint8_t>& preview = kind == 0 ? tiff : metafile;
        // The header is these 4 bytes plus six 32-bit fields, 28 bytes in all, so offset 28 points
        // at the preview appended right after it. Kind 1 fills the middle offset and length pair
        // with the metafile, kind 0 the last pair with the TIFF, and the unused pair stays zero.
        std::vector<uint8_t> b = {0xC5, 0xD0, 0xD3, 0xC6};
        Put32(b, 28);
        Put32(b, 0);
        Put32(b, kind == 1 ? 28 : 0);
        Put32(b, kind == 1 ? uint32_t(preview.size()) : 0);
        Put32(b, kind == 0 ? 28 : 0);
        Put32(b, kind == 0 ? uint32_t(preview.size()) : 0);
        b.insert(b.end(), preview.begin(), preview.end());
        seeds.push_back(b);
    }
    return seeds;
}

} // namespace

int FuzzPcx(const uint8_t* Data, size_t Size) {
    return Read<TPcxGraphic>(Data, Size);
}
// DCX is the only format in this file read page by page, up to three pages.
int FuzzDcx(const uint8_t* Data, size_t Size) {
    return Read<TDcxGraphic>(Data, Size, true);
}
int FuzzTga(const uint8_t* Data, size_t Size) {
    return Read<TTgaGraphic>(Data, Size);
}
int FuzzPnm(const uint8_t* Data, size_t Size) {
    return Read<TPpmGraphic>(Data, Size);
}
int FuzzIco(const uint8_t* Data, size_t Size) {
    return Read<TIconGraphic>(Data, Size);
}
int FuzzMetafile(const uint8_t* Data, size_t Size) {
    return Read<TMetaFileGraphic>(Data, Size);
}
int FuzzEps(const uint8_t* Data, size_t Size) {
    return Read<TEPSGraphic>(Data, Size);
}

// Returns an empty list for any other name, which MakeSeeds takes as the cue to make its own
// seeds.
std::vector<std::vector<uint8_t>> MakeFileFormatSeeds(const std::string& Name) {
    if (Name == "pcx")
        return PcxSeeds();
    if (Name == "dcx")
        return DcxSeeds();
    if (Name == "tga")
        return TgaSeeds();
    if (Name == "pnm")
        return PnmSeeds();
    if (Name == "ico")
        return IcoSeeds();
    if (Name == "wmf")
        return MetafileSeeds();
    if (Name == "eps")
        return EpsSeeds();
    return {};
}

} // namespace fuzz
