/*
 * Exercises TTiffGraphic, starting with the compression each format defaults to or refuses and
 * round trips through every allowed format and compression. It checks the tag values written, text
 * and custom tags, pages appended to one stream, MinIsWhite handling, values other writers use,
 * orientation and error texts. It also covers a size check on tiled pages made before allocating,
 * damaged Group 3 fax, streams that do not start at offset 0, and a failing write stream. Written
 * files are patched through TIfd, which edits the first directory in place, and read back through
 * Load at a chosen page.
 */
#include "FormatTestSupport.h"

#include "imaging/Exceptions.h"
#include "imaging/formats/TiffGraphic.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fmttest;

namespace {

// Page is 1-based and goes into ImageToLoad before LoadFromStream, which then reads that page.
std::unique_ptr<TTiffGraphic> Load(const std::vector<uint8_t>& Data, int Page = 1) {
    auto g = std::make_unique<TTiffGraphic>();
    TReadOnlyMemoryStream s(Data.data(), int64_t(Data.size()));
    g->ImageToLoad = Page;
    g->LoadFromStream(s);
    return g;
}

// The page count as GetImageCount reads it from the bytes.
int PageCount(const std::vector<uint8_t>& Data) {
    TReadOnlyMemoryStream s(Data.data(), int64_t(Data.size()));
    TTiffGraphic g;
    return g.GetImageCount(s);
}

// Edits the first directory of a little-endian classic TIFF written by our writer.
class TIfd {
public:
    // Holds a reference to Data, so edits land in the caller's bytes and the vector must outlive
    // the object. An 'I' as byte 0 marks little-endian order, and bytes 4 to 7 give the first
    // directory's offset.
    explicit TIfd(std::vector<uint8_t>& Data) : m_Data(Data) {
        EXPECT_EQ(Data[0], 'I');
        m_Offset = Get32(4);
    }
    // A directory is a 2-byte entry count followed by 12-byte entries of tag (2), type (2), count
    // (4) and value or offset (4). Find returns the start of the entry for Tag. With no such
    // entry, it records a test failure and returns 0.
    size_t Find(uint16_t Tag) const {
        const uint16_t count = Get16(m_Offset);
        for (uint16_t i = 0; i < count; ++i)
            if (Get16(m_Offset + 2 + 12u * i) == Tag)
                return m_Offset + 2 + 12u * i;
        ADD_FAILURE() << "no tag " << Tag;
        return 0;
    }
    // Type and count stay; the value is written as the entry's type holds it.
    void Set(uint16_t Tag, uint32_t Value) {
        const size_t e = Find(Tag);
        // Type 3 (SHORT) keeps its value in the first two bytes of the field; any other type gets
        // all four, low byte first.
        if (Get16(e + 2) == 3) { // SHORT
            m_Data[e + 8] = uint8_t(Value);
            m_Data[e + 9] = uint8_t(Value >> 8);
        } else {
            for (int i = 0; i < 4; ++i)
                m_Data[e + 8 + size_t(i)] = uint8_t(Value >> (8 * i));
        }
    }
    void Remove(uint16_t Tag) {
        // Removing an entry shifts the later entries and the 4-byte next-directory offset back by
        // 12 bytes, then lowers the count by one. The ranges overlap, hence memmove. An entry at e
        // in a directory ending at end moves end + 4 - (e + 12) bytes. The file keeps its length,
        // so 12 old bytes stay after the directory.
        const size_t e = Find(Tag);
        const size_t end = m_Offset + 2 + 12u * Get16(m_Offset);
        std::memmove(&m_Data[e], &m_Data[e + 12], end + 4 - (e + 12));
        const uint16_t count = uint16_t(Get16(m_Offset) - 1);
        m_Data[m_Offset] = uint8_t(count);
        m_Data[m_Offset + 1] = uint8_t(count >> 8);
    }
    // The raw 4-byte field, which is the offset of the values when they do not fit in it.
    uint32_t ValueOffset(uint16_t Tag) const { return Get32(Find(Tag) + 8); }
    uint16_t Get16(size_t At) const { return uint16_t(m_Data[At] | (m_Data[At + 1] << 8)); }
    uint32_t Get32(size_t At) const {
        // The top byte is widened to uint32_t before shifting by 24, so a byte of 0x80 or more
        // does not land in the sign bit of an int.
        return m_Data[At] | (m_Data[At + 1] << 8) | (m_Data[At + 2] << 16) |
               (uint32_t(m_Data[At + 3]) << 24);
    }

private:
    std::vector<uint8_t>& m_Data;
    size_t m_Offset;
};

// NewImage resets compression: Group 4 for bitmaps, and PackBits for every other format.
// SetCompression throws, with the format named in the text, when the pair is not allowed.
TEST(TiffGraphic, CompressionFollowsTheFormat) {
    TTiffGraphic g;
    g.NewImage(4, 4, ifBlackWhite, nullptr, 0, 0);
    EXPECT_EQ(g.Compression(), tcGroup4);
    for (TImageFormat f : {ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor}) {
        g.NewImage(4, 4, f, nullptr, 0, 0);
        EXPECT_EQ(g.Compression(), tcPackbits);
    }
    const struct {
        TImageFormat Format;
        TTiffCompression Compression;
        const char* Message;
    } refused[] = {
        {ifColor256, tcJpeg, "JPEG compression not supported with 256 color images"},
        {ifTrueColor, tcGroup4, "CCITT Group 4 compression not supported with True color images"},
        {ifGray16, tcGroup3_2D,
         "CCITT Group 3, 2D compression not supported with 16 shades of gray images"},
        {ifBlackWhite, tcJpeg, "JPEG compression not supported with Black and white images"},
    };
    for (const auto& r : refused) {
        g.NewImage(2, 2, r.Format, nullptr, 0, 0);
        try {
            g.SetCompression(r.Compression);
            ADD_FAILURE() << r.Message;
        } catch (const ELumivorError& e) {
            EXPECT_EQ(e.Message(), r.Message);
        }
    }
    // SetRowsPerStrip clamps: 0 becomes 1, and 2^40 becomes 2147483647, the largest int.
    g.SetRowsPerStrip(0);
    EXPECT_EQ(g.RowsPerStrip(), 1);
    g.SetRowsPerStrip(int64_t(1) << 40);
    EXPECT_EQ(g.RowsPerStrip(), 2147483647);
}

struct TTiffCase {
    TImageFormat Format;
    TTiffCompression Compression;
};

class TiffRoundTrip : public ::testing::TestWithParam<TTiffCase> {};

// JPEG may differ by 40 per channel, and the others not at all. The loaded compression must match.
// Rows per strip must come back as 5, except under JPEG, where 8 is read. The 300 given to Paint
// must come back as XDpi.
TEST_P(TiffRoundTrip, EveryAllowedCompressionKeepsThePicture) {
    const TTiffCase c = GetParam();
    TTiffGraphic original;
    Paint(original, c.Format, 43, 19, 300);
    original.SetCompression(c.Compression);
    original.SetRowsPerStrip(5);
    original.JpegQuality = 100;
    const auto loaded = Load(SaveToBytes(original));
    EXPECT_EQ(Difference(original, *loaded, c.Compression == tcJpeg ? 40 : 0), "");
    EXPECT_EQ(loaded->Compression(), c.Compression);
    EXPECT_EQ(loaded->RowsPerStrip(), c.Compression == tcJpeg ? 8 : 5);
    EXPECT_EQ(loaded->XDpi(), 300);
}

// Relies on the formats from ifBlackWhite to ifTrueColor and the compressions from tcNone to tcLZW
// being contiguous enum values; a value placed outside those ranges is not covered. CCITT schemes
// are kept for bitmaps only, and JPEG for 256 grey and true colour only, matching the refusals
// above.
std::vector<TTiffCase> AllowedCases() {
    std::vector<TTiffCase> cases;
    for (int f = ifBlackWhite; f <= ifTrueColor; ++f)
        for (int c = tcNone; c <= tcLZW; ++c) {
            const bool ccitt = c == tcGroup3_1D || c == tcGroup3_2D || c == tcGroup4;
            if (ccitt && f != ifBlackWhite)
                continue;
            if (c == tcJpeg && f != ifGray256 && f != ifTrueColor)
                continue;
            cases.push_back({TImageFormat(f), TTiffCompression(c)});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Allowed, TiffRoundTrip, ::testing::ValuesIn(AllowedCases()));

// Each case checks tag 259 (Compression) against the code written, and tag 292 (T4Options) where
// Group 3 writes it. It then checks tag 266 (FillOrder) and tag 254 before reading the file back.
// In T4Options bit 0 marks 2D coding and bit 2 marks fill bits, so 1D gives 4 and 2D gives 5.
TEST(TiffGraphic, WrittenCodesAndOptions) {
    const struct {
        TImageFormat Format;
        TTiffCompression Compression;
        uint32_t Code;
        uint32_t T4Options; // 0: no tag
    } cases[] = {
        {ifGray256, tcNone, 1, 0},         {ifGray256, tcPackbits, 32773, 0},
        {ifBlackWhite, tcGroup3_1D, 3, 4}, {ifBlackWhite, tcGroup3_2D, 3, 5},
        {ifBlackWhite, tcGroup4, 4, 0},    {ifColor256, tcZLib, 32946, 0},
        {ifTrueColor, tcJpeg, 7, 0},       {ifColor16, tcLZW, 5, 0},
    };
    for (const auto& c : cases) {
        TTiffGraphic g;
        Paint(g, c.Format, 9, 9);
        g.SetCompression(c.Compression);
        // Reverse bit order is asked for bitmaps only, so tag 266 must read 2 for them and 1 for
        // the rest.
        g.ReverseFillOrder = c.Format == ifBlackWhite;
        std::vector<uint8_t> bytes = SaveToBytes(g);
        TIfd ifd(bytes);
        // SHORT values sit in the first two bytes of the value field and are read with Get16;
        // T4Options is a LONG, read with Get32.
        EXPECT_EQ(ifd.Get16(ifd.Find(259) + 8), c.Code);
        if (c.T4Options != 0) {
            EXPECT_EQ(ifd.Get32(ifd.Find(292) + 8), c.T4Options);
        }
        EXPECT_EQ(ifd.Get16(ifd.Find(266) + 8), c.Format == ifBlackWhite ? 2 : 1);
        EXPECT_EQ(ifd.Get16(ifd.Find(254) + 8), 2) << "SubfileType page";
        // JPEG may differ by up to 60 per channel here.
        EXPECT_EQ(Difference(g, *Load(bytes), c.Compression == tcJpeg ? 60 : 0), "")
            << TiffCompressionText(c.Compression);
    }
}

// Custom tag 0 is written and read without enabling, while tag 3 is handled only on the side where
// it is enabled. A read-enabled tag ends up empty both when written empty and when absent, so
// stale values are cleared. Software comes back with the library's name although it is never set
// here, and DateTime gets a stamp.
TEST(TiffGraphic, TextAndPrivateTags) {
    TTiffGraphic g;
    Paint(g, ifGray256, 3, 3);
    g.Artist = "Someone";
    g.ImageDescription = "a page";
    g.CustomTags[0].Value = "annotations";
    g.CustomTags[3].WriteEnabled = 1;
    g.CustomTags[3].Value = "three";
    g.CustomTags[7].WriteEnabled = 1; // written even when empty
    const std::vector<uint8_t> bytes = SaveToBytes(g);

    auto loaded = std::make_unique<TTiffGraphic>();
    loaded->CustomTags[7].ReadEnabled = 1;
    loaded->CustomTags[7].Value = "stale";
    loaded->CustomTags[9].ReadEnabled = 1;
    loaded->CustomTags[9].Value = "stale";
    TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
    loaded->LoadFromStream(s);
    EXPECT_EQ(loaded->CustomTags[0].Value, "annotations");
    EXPECT_EQ(loaded->CustomTags[3].Value, "") << "tag 3 is not read unless enabled";
    EXPECT_EQ(loaded->CustomTags[7].Value, "");
    EXPECT_EQ(loaded->CustomTags[9].Value, "") << "an absent tag clears the value";
    EXPECT_EQ(loaded->Artist, "Someone");
    EXPECT_EQ(loaded->ImageDescription, "a page");
    EXPECT_EQ(loaded->Software, "Lumivor Image Library");
    // "yyyy:mm:dd hh:nn:ss"
    const std::string& stamp = loaded->DateTime;
    ASSERT_EQ(stamp.size(), 19u) << stamp;
    for (size_t i = 0; i < stamp.size(); ++i) {
        // Colons at 4, 7, 13 and 16 and a blank at 10; every other place must be a digit.
        const char expected =
            (i == 4 || i == 7 || i == 13 || i == 16) ? ':' : (i == 10 ? ' ' : '0');
        if (expected == '0')
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
        else
            EXPECT_EQ(stamp[i], expected) << stamp;
    }

    // Same object and same bytes; only enabling tag 3 for reading changes the result.
    loaded->CustomTags[3].ReadEnabled = 1;
    TReadOnlyMemoryStream again(bytes.data(), int64_t(bytes.size()));
    loaded->LoadFromStream(again);
    EXPECT_EQ(loaded->CustomTags[3].Value, "three");
}

// Four pages of different formats, with widths of 10 + format, go into one stream through
// AppendToStream. Each is then read back by page number.
TEST(TiffGraphic, AppendingPages) {
    const TImageFormat formats[] = {ifBlackWhite, ifColor16, ifTrueColor, ifGray256};
    TMemoryStream s;
    std::vector<std::unique_ptr<TTiffGraphic>> pages;
    for (TImageFormat f : formats) {
        auto page = std::make_unique<TTiffGraphic>();
        Paint(*page, f, 10 + int(f), 7);
        page->AppendToStream(s);
        pages.push_back(std::move(page));
    }
    const std::vector<uint8_t> bytes = Bytes(s);
    EXPECT_EQ(PageCount(bytes), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Difference(*pages[size_t(i)], *Load(bytes, i + 1)), "") << "page " << i + 1;

    // Appending to an empty stream writes the same as saving.
    TMemoryStream empty;
    // Fixed before the two writes that are compared byte for byte, so both carry the same stamp.
    pages[0]->DateTime = "2020:01:02 03:04:05";
    pages[0]->AppendToStream(empty);
    EXPECT_EQ(Bytes(empty), SaveToBytes(*pages[0]));
}

// A default save of a bitmap uses Group 4 and marks the page MinIsWhite (tag 262 = 0). Loading it
// gives a palette whose entry 0 is black.
TEST(TiffGraphic, MinIsWhiteAndCcittRows) {
    TTiffGraphic g;
    Paint(g, ifBlackWhite, 35, 9);
    std::vector<uint8_t> bytes = SaveToBytes(g); // Group 4
    TIfd ifd(bytes);
    EXPECT_EQ(ifd.Get16(ifd.Find(262) + 8), 0) << "CCITT pages are written MinIsWhite";
    const auto loaded = Load(bytes);
    EXPECT_EQ(PaletteEntryColor(loaded->LogPalette.palPalEntry[0]), 0u);
    EXPECT_EQ(Difference(g, *loaded), "");

    // A CCITT page marked MinIsBlack is read as MinIsWhite all the same.
    ifd.Set(262, 1);
    // Tag 262 has just been set to 1 (MinIsBlack) on the CCITT page, which must still load the
    // same.
    const auto marked = Load(bytes);
    EXPECT_EQ(Difference(g, *marked), "");

    // Without compression a MinIsWhite page is inverted while reading.
    g.SetCompression(tcNone);
    std::vector<uint8_t> plain = SaveToBytes(g);
    // A temporary TIfd is enough, as it only edits the vector during this statement. With no
    // compression and tag 262 forced to 0, the bitmap flips, so every one of the 35 by 9 pixels
    // must differ.
    TIfd(plain).Set(262, 0);
    const auto inverted = Load(plain);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 35; ++x)
            ASSERT_NE(inverted->GetPixel(x, y), g.GetPixel(x, y));
}

// Patches a written file to hold values other writers use, each of which must load to the same
// picture.
TEST(TiffGraphic, DirectoryValuesFromOtherWriters) {
    TTiffGraphic g;
    Paint(g, ifColor16, 6, 5);
    g.SetCompression(tcNone);
    const std::vector<uint8_t> written = SaveToBytes(g);

    // A colour map whose 16-bit entries are all below 256 holds 8-bit values.
    std::vector<uint8_t> small = written;
    {
        TIfd ifd(small);
        // The colour map (tag 320) holds 3 * 16 SHORT values, reds, greens then blues, for 16
        // colours. Each value v is replaced by v >> 8, so 0xFFFF becomes 0x00FF and every entry is
        // below 256.
        const uint32_t map = ifd.ValueOffset(320);
        for (int i = 0; i < 3 * 16; ++i) {
            const uint16_t v = ifd.Get16(map + 2u * i);
            small[map + 2u * i] = uint8_t(v >> 8);
            small[map + 2u * i + 1] = 0;
        }
    }
    EXPECT_EQ(Difference(g, *Load(small)), "");

    // RowsPerStrip with all bits set means the whole image; absent means 2^31 - 1.
    std::vector<uint8_t> allBits = written;
    // Tag 278 (RowsPerStrip) with all bits set reads as the image height, 5. With the tag removed,
    // the reader reports 2147483647.
    TIfd(allBits).Set(278, 0xFFFFFFFF);
    EXPECT_EQ(Load(allBits)->RowsPerStrip(), 5);
    std::vector<uint8_t> noRows = written;
    TIfd(noRows).Remove(278);
    EXPECT_EQ(Load(noRows)->RowsPerStrip(), 2147483647);

    // Deflate under its registered code 8 is the same data as under 32946.
    TTiffGraphic z;
    Paint(z, ifTrueColor, 12, 12);
    z.SetCompression(tcZLib);
    std::vector<uint8_t> deflate = SaveToBytes(z);
    // Compression code 8 must load as tcZLib with the same pixels.
    TIfd(deflate).Set(259, 8);
    const auto fromCode8 = Load(deflate);
    EXPECT_EQ(fromCode8->Compression(), tcZLib);
    EXPECT_EQ(Difference(z, *fromCode8), "");
}

// Tag 274 (Orientation) 3 means turned 180 degrees, so the dark top-left quarter must show at the
// bottom right. (12, 12) must read dark and (3, 3) light, with margins that allow for JPEG.
TEST(TiffGraphic, OrientationThreeIsTurnedUpright) {
    // Strip path and the RGBA path (JPEG) must agree: only one 180-degree turn.
    for (TTiffCompression c : {tcNone, tcJpeg}) {
        TTiffGraphic g;
        g.NewImage(16, 16, ifTrueColor, nullptr, 72, 72);
        g.Fill(0xFFFFFF);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                g.SetPixel(x, y, 0x000000); // dark top-left quarter
        g.SetCompression(c);
        g.JpegQuality = 95;
        std::vector<uint8_t> bytes = SaveToBytes(g);
        TIfd(bytes).Set(274, 3);
        const auto turned = Load(bytes);
        EXPECT_LT(RedOf(turned->GetPixel(12, 12)), 40) << TiffCompressionText(c);
        EXPECT_GT(RedOf(turned->GetPixel(3, 3)), 215) << TiffCompressionText(c);
    }
    // Orientation 2 is left as stored.
    TTiffGraphic g;
    Paint(g, ifGray256, 9, 4);
    std::vector<uint8_t> bytes = SaveToBytes(g);
    // Orientation 2 must give back the pixels as stored.
    TIfd(bytes).Set(274, 2);
    EXPECT_EQ(Difference(g, *Load(bytes)), "");
}

// Each case checks the exact text. Bytes that are no TIFF, or a file cut after 12 bytes, fail at
// TIFFOpen. A missing BitsPerSample (tag 258), an unknown compression code, and page 2 of a
// one-page file each have their own text. A size of 60000 by 60000 over an 8 by 8 page's data
// fails at TIFFReadDirectory.
TEST(TiffGraphic, ErrorsCarryTheirTexts) {
    TTiffGraphic g;
    Paint(g, ifGray256, 8, 8);
    g.SetCompression(tcNone);
    const std::vector<uint8_t> written = SaveToBytes(g);

    std::vector<uint8_t> noBits = written;
    TIfd(noBits).Remove(258);
    std::vector<uint8_t> strange = written;
    TIfd(strange).Set(259, 34712);
    std::vector<uint8_t> huge = written;
    TIfd(huge).Set(256, 60000);
    TIfd(huge).Set(257, 60000);

    const struct {
        std::vector<uint8_t> Data;
        int Page;
        const char* Message;
    } cases[] = {
        {{}, 1, "ETiffError TIFFOpen"},
        {std::vector<uint8_t>(64, 'x'), 1, "ETiffError TIFFOpen"},
        {std::vector<uint8_t>(written.begin(), written.begin() + 12), 1, "ETiffError TIFFOpen"},
        {noBits, 1, "ETiffError Bits per sample not specified"},
        {strange, 1, "ETiffError Unsupported compression tag, 34712"},
        {written, 2, "ETiffError TIFFSetDirectory"},
        {huge, 1, "ETiffError TIFFReadDirectory"},
    };
    for (const auto& c : cases) {
        try {
            Load(c.Data, c.Page);
            ADD_FAILURE() << c.Message;
        } catch (const ETiffError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    // A 3-byte header also makes GetImageCount throw.
    EXPECT_THROW(PageCount({'I', 'I', 42}), ETiffError);
}

// A tiled RGB page of Edge x Edge pixels in 256 x 256 Deflate tiles, whose tiles all
// point at the same few bytes; the file is padded to FileBytes.
std::vector<uint8_t> TiledTiff(uint32_t Edge, size_t FileBytes, uint16_t Compression) {
    // Writes a header and one directory of 11 entries by hand. The entries are width and length
    // (LONG), BitsPerSample at bitsAt, the compression, RGB photometric (2), 3 samples, chunky
    // planar (1), 256 by 256 tiles, and the offset and byte count arrays. Every tile points at
    // dataAt with 16 bytes. The tile count per side is rounded up: an Edge of 46000 gives (46000 +
    // 255) / 256 = 180, so 32400 tiles.
    const uint32_t across = (Edge + 255) / 256, tiles = across * across;
    std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint32_t V) { b.insert(b.end(), {uint8_t(V), uint8_t(V >> 8)}); };
    auto put32 = [&](uint32_t V) {
        b.insert(b.end(), {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)});
    };
    // The directory starts at 8 and takes 2 + 12 * 11 + 4 = 138 bytes, so ifdEnd is 146. The three
    // bits-per-sample SHORTs take 8 bytes from there, followed by the offset and count arrays of 4
    // bytes per tile, then the tile data.
    const uint32_t entries = 11, ifdEnd = 8 + 2 + 12 * entries + 4;
    const uint32_t bitsAt = ifdEnd, offsetsAt = bitsAt + 8, countsAt = offsetsAt + 4 * tiles,
                   dataAt = countsAt + 4 * tiles;
    put16(entries);
    auto entry = [&](uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value) {
        put16(Tag), put16(Type), put32(Count), put32(Value);
    };
    entry(256, 4, 1, Edge);
    entry(257, 4, 1, Edge);
    entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, Compression);
    entry(262, 3, 1, 2);
    entry(277, 3, 1, 3);
    entry(284, 3, 1, 1);
    entry(322, 3, 1, 256);
    entry(323, 3, 1, 256);
    entry(324, 4, tiles, offsetsAt);
    entry(325, 4, tiles, countsAt);
    put32(0);
    // 8, 8, 8 and a zero fill the 8 bytes reserved before offsetsAt.
    put16(8), put16(8), put16(8), put16(0);
    for (uint32_t i = 0; i < tiles; ++i)
        put32(dataAt);
    for (uint32_t i = 0; i < tiles; ++i)
        put32(16);
    // Zero padding runs up to FileBytes, and at least 16 bytes past the arrays, so that the shared
    // tile data exists.
    b.resize(std::max(FileBytes, b.size() + 16), 0);
    return b;
}

// Through the RGBA conversion a page costs its image and a raster of 4 bytes a pixel: a
// 2 MB file must not make the reader ask for gigabytes it could never fill.
TEST(TiffGraphic, TiledPagesLargerThanTheirDataAreRefusedBeforeAllocating) {
    // Deflate, JPEG and LZW must each fail at TIFFReadDirectory for a 46000-pixel square. That is
    // 46000 * 46000 * 4, about 8.5e9 bytes of raster, against a file of 2 MB.
    const size_t twoMegabytes = size_t(2) << 20;
    for (const uint16_t compression : {8, 7, 5}) { // Deflate, JPEG, LZW
        SCOPED_TRACE(compression);
        try {
            Load(TiledTiff(46000, twoMegabytes, compression)); // 8 GB of raster
            ADD_FAILURE() << "read";
        } catch (const ETiffError& e) {
            EXPECT_EQ(e.Message(), "ETiffError TIFFReadDirectory");
        }
    }
    // A page whose data could hold it gets past the check to its (empty) tiles.
    try {
        Load(TiledTiff(2048, twoMegabytes, 8));
        ADD_FAILURE() << "read";
    } catch (const ETiffError& e) {
        EXPECT_NE(e.Message(), "ETiffError TIFFReadDirectory");
    }
}

// A page of Group 3 fax made by tiffcp, damaged about a third of the way down: a line
// ended by an early end-of-line code, or bad code words. Either way the page opens with
// the rows before the damage as they were, and the damage comes as a warning.
TEST(TiffGraphic, DamagedFaxLinesKeepTheRowsThatDecode) {
    // A 64 by 48 bitmap of 8 by 8 blocks in a checkerboard, XORed with a diagonal where x equals y
    // + 9. It is saved uncompressed, then recompressed by tiffcp as Group 3 with up to 1000 rows
    // per strip, so one strip holds the page. The test is skipped when tiffcp fails.
    TTempFolder dir;
    TTiffGraphic page; // blocks of 8 x 8 and a diagonal: runs of many lengths
    Paint(page, ifBlackWhite, 64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            page.SetPixelIndex(x, y, ((x / 8 + y / 8) % 2) ^ (x == y + 9 ? 1 : 0));
    page.SetCompression(tcNone);
    WriteFile(dir.File("plain.tif"), SaveToBytes(page));
    if (fmttest::Run("tiffcp -c g3 -r 1000 " + dir.File("plain.tif") + " " + dir.File("fax.tif")) !=
        0)
        GTEST_SKIP() << "tiffcp is not installed";
    const std::vector<uint8_t> fax = ReadFile(dir.File("fax.tif"));
    std::vector<uint8_t> copy = fax;
    // A copy, since TIfd takes a non-const vector while fax stays untouched, and only reads
    // follow. Tag 273 gives the strip's offset and tag 279 its byte count.
    const TIfd ifd(copy);
    const size_t strip = ifd.ValueOffset(273), bytes = ifd.ValueOffset(279);
    std::vector<std::string> warnings;
    // Warnings are collected in the local vector. The hook is cleared at the end because the
    // lambda holds a reference to that vector.
    SetTiffWarningHook([&](const std::string& M) { warnings.push_back(M); });
    const auto intact = Load(fax);
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    const struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
        bool LastRowKept;
    } cases[] = {
        {"a line ended early", {0x00, 0x01}, true},
        {"bad code words", {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> damaged = fax;
        // The damage goes a third of the way into the strip's bytes.
        std::copy(c.Bytes.begin(), c.Bytes.end(), damaged.begin() + long(strip + bytes / 3));
        warnings.clear();
        std::unique_ptr<TTiffGraphic> opened;
        EXPECT_NO_THROW(opened = Load(damaged));
        ASSERT_NE(opened, nullptr);
        // Exactly one warning, beginning with "damaged fax data: ".
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind("damaged fax data: ", 0), 0u) << warnings[0];
        // Rows 0 to 11, a quarter of the page, must match the intact load.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(opened->GetPixel(x, y), intact->GetPixel(x, y)) << x << "," << y;
        bool lastRowKept = true;
        for (int x = 0; x < 64; ++x)
            lastRowKept = lastRowKept && opened->GetPixel(x, 47) == intact->GetPixel(x, 47);
        // With an early end-of-line, row 47 must still match the intact page; with bad code words,
        // it must not.
        EXPECT_EQ(lastRowKept, c.LastRowKept);
    }
    SetTiffWarningHook({});
}

// Four bytes are written first, so the TIFF starts at offset 4. Loading and counting from position
// 4 must both work.
TEST(TiffGraphic, StreamsNotAtTheirStart) {
    TTiffGraphic g;
    Paint(g, ifColor256, 11, 6);
    TMemoryStream s;
    s.WriteBuffer("head", 4);
    g.SaveToStream(s);
    EXPECT_EQ(s.Memory()[4], 'I');
    // The position goes back to the TIFF's start before each read.
    s.SetPosition(4);
    TTiffGraphic loaded;
    loaded.LoadFromStream(s);
    EXPECT_EQ(Difference(g, loaded), "");
    s.SetPosition(4);
    EXPECT_EQ(loaded.GetImageCount(s), 1);
}

TEST(TiffGraphic, WriterReportsAFailingStream) {
    const uint8_t nothing[1] = {};
    // A zero-length stream that cannot be written to; SaveToStream must throw ETiffError.
    TReadOnlyMemoryStream target(nothing, 0);
    TTiffGraphic g;
    Paint(g, ifTrueColor, 50, 50);
    EXPECT_THROW(g.SaveToStream(target), ETiffError);
}

} // namespace
