/*
 * Wraps the BMP, PNG, JPEG and TIFF readers as fuzz entries, lists every entry by name, and builds
 * seed files. The Read template rewinds a memory stream over the input, loads each page into a
 * fresh reader and reads its last pixel. It drops the library's Exception and bad_alloc. Readers
 * maps the names MakeSeeds takes to their entries. MakeSeeds hands pdf and the other file formats
 * to their own seed makers, and writes the four formats here itself by painting a small image and
 * saving it with each writer setting.
 */
#include "FuzzEntries.h"

#include "imaging/Exceptions.h"
#include "imaging/Stream.h"
#include "imaging/formats/BitmapGraphic.h"
#include "imaging/formats/JpegGraphic.h"
#include "imaging/formats/PngGraphic.h"
#include "imaging/formats/TiffGraphic.h"

#include <exception>

namespace fuzz {

namespace {

// Pages caps how many pages are read; only above 1 is the page count asked of the stream, so
// single-page formats read page 1 alone. Each page starts from position 0 with a new reader, since
// counting or an earlier page leaves the stream elsewhere. Any exception other than the two caught
// reaches the fuzzer as a finding.
template <class T> int Read(const uint8_t* Data, size_t Size, int Pages = 1) {
    // A static local runs once per instantiation, on its first call, and installs a hook that
    // discards PNG warnings.
    static const bool quiet = [] {
        SetPngWarningHook([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    try {
        TReadOnlyMemoryStream stream(Data, int64_t(Size));
        T graphic;
        const int count = Pages > 1 ? graphic.GetImageCount(stream) : 1;
        // With Pages 3 and a file that reports 5 pages, pages 1 to 3 are read; a count of 0 reads
        // none.
        for (int page = 1; page <= count && page <= Pages; ++page) {
            stream.SetPosition(0);
            T reader;
            reader.LoadImage(stream, page);
            // Reading the bottom-right pixel touches the end of the decoded buffer.
            if (!reader.IsEmpty())
                (void)reader.GetPixel(reader.Width() - 1, reader.Height() - 1);
        }
    } catch (const Exception&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

} // namespace

int FuzzBitmap(const uint8_t* Data, size_t Size) {
    return Read<TBitmapGraphic>(Data, Size);
}
int FuzzPng(const uint8_t* Data, size_t Size) {
    return Read<TPngGraphic>(Data, Size);
}
int FuzzJpeg(const uint8_t* Data, size_t Size) {
    return Read<TJpegGraphic>(Data, Size);
}
// TIFF is the only format here read as multi-page, up to three pages.
int FuzzTiff(const uint8_t* Data, size_t Size) {
    return Read<TTiffGraphic>(Data, Size, 3);
}

// Built once on first call. The names are the keys MakeSeeds accepts: pdf goes to MakePdfSeeds and
// the last seven to MakeFileFormatSeeds.
const std::vector<TFuzzReader>& Readers() {
    static const std::vector<TFuzzReader> readers = {{"bmp", FuzzBitmap},
                                                     {"png", FuzzPng},
                                                     {"jpeg", FuzzJpeg},
                                                     {"tiff", FuzzTiff},
                                                     {"pdf", FuzzPdf},
                                                     {"pcx", FuzzPcx},
                                                     {"dcx", FuzzDcx},
                                                     {"tga", FuzzTga},
                                                     {"pnm", FuzzPnm},
                                                     {"ico", FuzzIco},
                                                     {"wmf", FuzzMetafile},
                                                     {"eps", FuzzEps}};
    return readers;
}

namespace {

// Palette formats get index (x + 3y) mod the palette size, e.g. x 2, y 1 with 16 entries gives 5.
// Other formats get an RGB whose channels wrap at 256 through the uint8_t casts.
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

// Setup runs after painting and before saving, so it can set writer options such as compression;
// the saved bytes are then copied out of the memory stream.
template <class T, class F> std::vector<uint8_t> Write(TImageFormat Format, F&& Setup) {
    T graphic;
    Paint(graphic, Format, 11, 7);
    Setup(graphic);
    TMemoryStream s;
    graphic.SaveToStream(s);
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

} // namespace

std::vector<std::vector<uint8_t>> MakeSeeds(const std::string& Name) {
    std::vector<std::vector<uint8_t>> seeds;
    const TImageFormat all[] = {ifBlackWhite, ifGray16,   ifGray256,
                                ifColor16,    ifColor256, ifTrueColor};
    // Order matters: pdf comes first, then any name MakeFileFormatSeeds knows. It returns an empty
    // list for the four names below, which fall through. An unknown name yields no seeds.
    if (Name == "pdf")
        return MakePdfSeeds();
    if (auto more = MakeFileFormatSeeds(Name); !more.empty())
        return more;
    if (Name == "bmp") {
        for (TImageFormat f : all)
            seeds.push_back(Write<TBitmapGraphic>(f, [](TBitmapGraphic&) {}));
        // RLE8 and RLE4 with every escape.
        auto rle = [](uint8_t Bits, uint8_t Compression, const std::vector<uint8_t>& Pixels) {
            auto put32 = [](std::vector<uint8_t>& B, uint32_t V) {
                for (int k = 0; k < 4; ++k)
                    B.push_back(uint8_t(V >> (8 * k)));
            };
            std::vector<uint8_t> b;
            b.push_back('B');
            b.push_back('M');
            put32(b, uint32_t(62 + Pixels.size()));
            put32(b, 0);
            put32(b, 62); // two palette entries follow the header
            put32(b, 40);
            put32(b, 6);
            put32(b, 3);
            // These four bytes are two 16-bit little-endian fields written byte by byte: 1, then
            // Bits.
            b.push_back(1);
            b.push_back(0);
            b.push_back(Bits);
            b.push_back(0);
            put32(b, Compression);
            // The pixel byte count again, written after the compression value.
            put32(b, uint32_t(Pixels.size()));
            put32(b, 2835);
            put32(b, 2835);
            put32(b, 2);
            put32(b, 0);
            put32(b, 0);
            put32(b, 0x00FFFFFF);
            b.insert(b.end(), Pixels.begin(), Pixels.end());
            return b;
        };
        seeds.push_back(rle(8, 1, {3, 1, 0, 3, 1, 0, 1, 0, 0, 0, 0, 2, 2, 1, 2, 1, 0, 0, 0, 1}));
        seeds.push_back(rle(4, 2, {5, 0x10, 0, 0, 0, 3, 0x10, 0x10, 0, 2, 1, 0, 0, 1}));
    } else if (Name == "png") {
        for (TImageFormat f : all)
            for (bool interlaced : {false, true})
                seeds.push_back(Write<TPngGraphic>(f, [&](TPngGraphic& G) {
                    G.Interlaced = interlaced;
                    G.HasBackground = true;
                    // Transparency is set only for palette formats other than the three named, so
                    // within all it can apply to ifColor16 and ifColor256 at most.
                    G.HasTransparency =
                        HasPalette(f) && f != ifBlackWhite && f != ifGray16 && f != ifGray256;
                }));
    } else if (Name == "jpeg") {
        // Two formats, each baseline and progressive, give four seeds, all at quality 50.
        for (TImageFormat f : {ifGray256, ifTrueColor})
            for (bool progressive : {false, true})
                seeds.push_back(Write<TJpegGraphic>(f, [&](TJpegGraphic& G) {
                    G.Progressive = progressive;
                    G.Quality = 50;
                }));
    } else if (Name == "tiff") {
        for (TImageFormat f : all)
            for (int c = tcNone; c <= tcLZW; ++c) {
                const auto compression = TTiffCompression(c);
                const bool ccitt = c == tcGroup3_1D || c == tcGroup3_2D || c == tcGroup4;
                // CCITT compressions are kept for black and white only, and tcJpeg for 256 grey or
                // true colour; every other pairing is written.
                if ((ccitt && f != ifBlackWhite) ||
                    (c == tcJpeg && f != ifGray256 && f != ifTrueColor))
                    continue;
                seeds.push_back(Write<TTiffGraphic>(f, [&](TTiffGraphic& G) {
                    G.SetCompression(compression);
                    // Three rows per strip splits each 7-row image into strips of 3, 3 and 1 rows.
                    G.SetRowsPerStrip(3);
                    G.DateTime = "2020:01:01 00:00:00";
                }));
            }
        // Two pages.
        TMemoryStream s;
        // Both pages are appended to one stream, giving a single two-page seed; FuzzTiff reads up
        // to three pages, so both are loaded.
        for (TImageFormat f : {ifColor16, ifTrueColor}) {
            TTiffGraphic page;
            Paint(page, f, 5, 4);
            page.DateTime = "2020:01:01 00:00:00";
            page.AppendToStream(s);
        }
        seeds.emplace_back(s.Memory(), s.Memory() + s.Size());
    }
    return seeds;
}

} // namespace fuzz
