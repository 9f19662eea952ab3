/*
 * Checks TDibGraphic's in-memory image: bottom-up rows padded to 4 bytes, header fields,
 * resolution, pixel packing and access per format, and errors that leave the graphic empty. It
 * also covers Assign and AssignTo with copied frames, frame loading through the GetImageCount and
 * LoadImage overrides of TByteImages, current-frame rules, and nearest-neighbour drawing with
 * clipping. Finally it checks that a failed save keeps the old file, and that TakeImage moves
 * pixel storage through the virtual NewImage. Small subclasses override single hooks so that the
 * base class's calls into them can be observed.
 */
#include "imaging/Canvas.h"
#include "imaging/DibGraphic.h"
#include "imaging/Exceptions.h"
#include "imaging/Stream.h"
#include "platform/ScreenMetrics.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <unistd.h>
#include <random>

namespace {

struct TLayoutCase {
    TImageFormat Format;
    int Width;
    int ExpectedBytesPerLine;
};

class DibLayout : public ::testing::TestWithParam<TLayoutCase> {};

// The layout cases span the padding: 1 bit at width 33 needs 5 bytes, padded to 8. 4 bits at width
// 9 needs 5, padded to 8. 24 bits at width 3 needs 9, padded to 12.
TEST_P(DibLayout, RowsArePaddedToFourBytesAndStoredBottomUp) {
    const TLayoutCase c = GetParam();
    TDibGraphic g;
    g.NewImage(c.Width, 3, c.Format, nullptr, 96, 96);
    EXPECT_EQ(g.BytesPerLine(), c.ExpectedBytesPerLine);
    EXPECT_EQ(g.ImageSize(), 3 * c.ExpectedBytesPerLine);
    EXPECT_EQ(g.BitmapInfo().bmiHeader.biSizeImage, uint32_t(3 * c.ExpectedBytesPerLine));
    // With 3 rows, row 2 (the bottom) is first in memory and row 0 is last.
    EXPECT_EQ(g.ScanLine(2), g.Bits());
    EXPECT_EQ(g.ScanLine(0), g.Bits() + 2 * c.ExpectedBytesPerLine);
    for (int i = 0; i < g.ImageSize(); ++i)
        ASSERT_EQ(g.Bits()[i], 0) << "new pixels are zero";
}

INSTANTIATE_TEST_SUITE_P(Formats, DibLayout,
                         ::testing::Values(TLayoutCase{ifBlackWhite, 1, 4},
                                           TLayoutCase{ifBlackWhite, 33, 8},
                                           TLayoutCase{ifGray16, 9, 8},
                                           TLayoutCase{ifColor16, 8, 4},
                                           TLayoutCase{ifGray256, 5, 8},
                                           TLayoutCase{ifColor256, 4, 4},
                                           TLayoutCase{ifTrueColor, 3, 12},
                                           TLayoutCase{ifTrueColor, 1, 4}));

TEST(DibGraphic, HeaderDescribesTheImage) {
    TDibGraphic g;
    g.NewImage(7, 5, ifColor16, nullptr, 300, 150);
    const TBitmapInfoHeader& h = g.BitmapInfo().bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 7);
    EXPECT_EQ(h.biHeight, 5);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 4);
    EXPECT_EQ(h.biClrUsed, 16u);
    // 300 dpi is 300 / 0.0254 = 11811.02 pixels per metre, stored as 11811.
    EXPECT_EQ(h.biXPelsPerMeter, 11811);
    EXPECT_EQ(g.XDpi(), 300);
    EXPECT_EQ(g.YDpi(), 150);
    // Colour table is blue-green-red of the palette.
    EXPECT_EQ(g.BitmapInfo().bmiColors[1].rgbBlue, 170);
    EXPECT_EQ(g.BitmapInfo().bmiColors[1].rgbRed, 0);
    EXPECT_EQ(g.LogPalette.palVersion, 0x300);

    TDibGraphic t;
    t.NewImage(2, 2, ifTrueColor, nullptr, 72, 72);
    // True-colour images have no colour table and an empty palette.
    EXPECT_EQ(t.BitmapInfo().bmiHeader.biClrUsed, 0u);
    EXPECT_EQ(t.LogPalette.palNumEntries, 0);
}

TEST(DibGraphic, ZeroResolutionTakesTheScreens) {
    // The screen override makes the zero-resolution result independent of the machine running the
    // test.
    platform::OverrideScreenMetrics(96, false);
    TDibGraphic g;
    g.NewImage(2, 2, ifGray256, nullptr, 0, 0);
    // 96 / 0.0254 = 3779.5, which becomes 3780.
    EXPECT_EQ(g.BitmapInfo().bmiHeader.biXPelsPerMeter, 3780);
    EXPECT_EQ(g.BitmapInfo().bmiHeader.biYPelsPerMeter, 3780);
    EXPECT_EQ(g.XDpi(), 96);
    platform::OverrideScreenMetrics(120, false);
    // Only the zero axis takes the screen value, so Y keeps 200.
    g.NewImage(2, 2, ifGray256, nullptr, 0, 200);
    EXPECT_EQ(g.XDpi(), 120);
    EXPECT_EQ(g.YDpi(), 200);
    // EXPECT does not abort, so the reset runs even after a failed check, and later tests see real
    // metrics.
    platform::ResetScreenMetrics();
}

// Every format stores what it is given: indices in palette formats, colours in
// true colour; the bit packing is the DIB's.
TEST(DibGraphic, PixelRoundTripInEveryFormat) {
    // A fixed seed makes the pixel values reproducible.
    std::mt19937 random(7);
    // The loop relies on the formats running contiguously from ifBlackWhite to ifTrueColor.
    for (int f = ifBlackWhite; f <= ifTrueColor; ++f) {
        const auto format = static_cast<TImageFormat>(f);
        TDibGraphic g;
        // A width of 37 is not a multiple of 8 or 2, so the last byte of each row is partly used.
        g.NewImage(37, 11, format, nullptr, 96, 96);
        // levels is 2 to the bit count for palette formats. Zero selects the colour path for true
        // colour.
        const int levels = format == ifTrueColor ? 0 : 1 << BitCountOfFormat(format);
        std::vector<uint32_t> written;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 37; ++x) {
                const uint32_t v = levels ? random() % levels : random() & 0xFFFFFF;
                written.push_back(v);
                if (levels)
                    g.SetPixelIndex(x, y, static_cast<int>(v));
                else
                    g.SetPixel(x, y, v);
            }
        size_t i = 0;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 37; ++x, ++i) {
                if (levels) {
                    ASSERT_EQ(uint32_t(g.GetPixelIndex(x, y)), written[i]) << "format " << f;
                    // In palette formats, GetPixel returns the colour of the stored entry.
                    ASSERT_EQ(g.GetPixel(x, y), PaletteEntryColor(g.LogPalette.palPalEntry[written[i]]));
                } else {
                    ASSERT_EQ(g.GetPixel(x, y), written[i]);
                }
            }
    }
}

TEST(DibGraphic, PixelPackingMatchesTheDibLayout) {
    TDibGraphic bw;
    bw.NewImage(10, 2, ifBlackWhite, nullptr, 96, 96);
    bw.SetPixelIndex(0, 0, 1);
    bw.SetPixelIndex(9, 0, 200); // any value above 0 sets the bit
    // Bits are packed most significant first: pixel 0 is 0x80 in byte 0, and pixel 9 is the second
    // bit of byte 1.
    EXPECT_EQ(bw.ScanLine(0)[0], 0x80);
    EXPECT_EQ(bw.ScanLine(0)[1], 0x40);
    EXPECT_EQ(bw.Bits()[bw.BytesPerLine()], 0x80) << "top row is the last in memory";

    TDibGraphic n;
    n.NewImage(3, 1, ifGray16, nullptr, 96, 96);
    n.SetPixelIndex(0, 0, 0xA);
    n.SetPixelIndex(1, 0, 0x15); // only the low nibble of the low byte counts
    // The first pixel takes the high nibble: 0xA then 0x5.
    EXPECT_EQ(n.ScanLine(0)[0], 0xA5);

    TDibGraphic t;
    t.NewImage(2, 1, ifTrueColor, nullptr, 96, 96);
    t.SetPixel(1, 0, 0x123456);
    // True-colour pixel 1 starts at byte 3 and is stored blue, green, red.
    EXPECT_EQ(t.ScanLine(0)[3], 0x56);
    EXPECT_EQ(t.ScanLine(0)[4], 0x34);
    EXPECT_EQ(t.ScanLine(0)[5], 0x12);
}

TEST(DibGraphic, SetPixelOnPaletteStoresTheNearestEntry) {
    TDibGraphic g;
    g.NewImage(1, 1, ifColor256, nullptr, 96, 96);
    g.SetPixel(0, 0, 0x0000F0); // not in the VGA palette
    const int index = g.GetPixelIndex(0, 0);
    EXPECT_EQ(index, NearestPaletteIndex(g.LogPalette, 0x0000F0));
    EXPECT_NE(g.GetPixel(0, 0), 0x0000F0u);
    EXPECT_EQ(g.GetPixel(0, 0), PaletteEntryColor(g.LogPalette.palPalEntry[index]));
}

TEST(DibGraphic, PaletteAccessOnTrueColourRaises) {
    TDibGraphic g;
    g.NewImage(1, 1, ifTrueColor, nullptr, 96, 96);
    // The inner catch checks the message, then rethrows so that EXPECT_THROW can check the type.
    EXPECT_THROW(
        {
            try {
                g.GetPixelIndex(0, 0);
            } catch (const ELumivorError& e) {
                EXPECT_STREQ(e.what(), "The image does not have a palette");
                throw;
            }
        },
        ELumivorError);
    EXPECT_THROW(g.SetPixelIndex(0, 0, 1), ELumivorError);
}

TEST(DibGraphic, BadSizesAndFormatsRaiseAndLeaveTheGraphicEmpty) {
    struct Case { int w, h; TImageFormat f; const char* message; };
    const Case cases[] = {
        {0, 5, ifTrueColor, "Invalid image size 0 x 5"},
        {5, -1, ifGray256, "Invalid image size 5 x -1"},
        {70000, 70000, ifTrueColor, "Not enough memory for an image of 70000 x 70000 pixels"},
        {INT_MAX, 1, ifTrueColor, "Not enough memory for an image of 2147483647 x 1 pixels"},
        {2, 2, static_cast<TImageFormat>(6), "Internal error: Invalid image format"},
    };
    for (const Case& c : cases) {
        TDibGraphic g;
        // Each case starts from a valid 4 x 4 image, so a failure must discard it rather than keep
        // it.
        g.NewImage(4, 4, ifTrueColor, nullptr, 96, 96);
        try {
            g.NewImage(c.w, c.h, c.f, nullptr, 96, 96);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_TRUE(g.IsEmpty());
        EXPECT_TRUE(g.Empty());
        EXPECT_EQ(g.Width(), 0);
    }
}

TEST(DibGraphic, DimensionsChangeOnlyThroughNewImage) {
    TDibGraphic g;
    try {
        g.SetWidth(3);
        FAIL();
    } catch (const ELumivorError& e) {
        EXPECT_STREQ(e.what(), "Dimensions must be change with the NewImage method");
    }
    EXPECT_THROW(g.SetHeight(3), ELumivorError);
}

TEST(DibGraphic, FillSetsEveryPixelInEveryFormat) {
    for (int f = ifBlackWhite; f <= ifTrueColor; ++f) {
        TDibGraphic g;
        g.NewImage(13, 4, static_cast<TImageFormat>(f), nullptr, 96, 96);
        // Fill takes a colour and must produce white in every format, including 1-bit and 4-bit
        // ones.
        g.Fill(0xFFFFFF);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(g.GetPixel(x, y), 0xFFFFFFu) << "format " << f;
    }
    TDibGraphic empty;
    empty.Fill(0x123456); // nothing to do, no crash
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(DibGraphic, NewImageKeepsAGivenPaletteAndFreeImageKeepsLogPalette) {
    TLogPalette p{};
    p.palNumEntries = 3;
    p.palPalEntry[2] = {10, 20, 30, 0};
    TDibGraphic g;
    g.NewImage(2, 2, ifColor256, &p, 96, 96);
    EXPECT_EQ(g.LogPalette.palNumEntries, 3);
    // p was value-initialised, yet the copied palette gets version 0x300.
    EXPECT_EQ(g.LogPalette.palVersion, 0x300);
    // 0x0A141E is red 10, green 20, blue 30, an exact match for entry 2.
    g.SetPixel(0, 0, 0x0A141E);
    EXPECT_EQ(g.GetPixelIndex(0, 0), 2);
    // NewImage with its own palette as the source.
    g.NewImage(3, 3, ifColor256, &g.LogPalette, 96, 96);
    EXPECT_EQ(g.LogPalette.palPalEntry[2], (TPaletteEntry{10, 20, 30, 0}));
    g.FreeImage();
    // FreeImage releases pixels but leaves LogPalette as it was.
    EXPECT_EQ(g.LogPalette.palNumEntries, 3);
}

TEST(DibGraphic, AssignCopiesImageAndReplacesFrames) {
    TDibGraphic source;
    source.NewImage(5, 4, ifGray256, nullptr, 200, 100);
    source.SetPixelIndex(1, 2, 77);
    source.FrameDelay = 50;
    auto frame = std::make_unique<TDibGraphic>();
    frame->NewImage(2, 2, ifTrueColor, nullptr, 96, 96);
    source.AddFrame(std::move(frame));

    TDibGraphic dest;
    dest.NewImage(9, 9, ifTrueColor, nullptr, 96, 96);
    dest.Assign(&source);
    EXPECT_EQ(dest.Width(), 5);
    EXPECT_EQ(dest.ImageFormat(), ifGray256);
    EXPECT_EQ(dest.GetPixelIndex(1, 2), 77);
    EXPECT_EQ(dest.XDpi(), 200);
    EXPECT_EQ(dest.YDpi(), 100);
    EXPECT_EQ(dest.FrameDelay, 50);
    ASSERT_EQ(dest.FrameCount(), 1);
    // Different pointers show that the frames were deep-copied rather than shared.
    EXPECT_NE(dest.GetFrame(1), source.GetFrame(1)) << "frames are copies";
    EXPECT_EQ(dest.GetFrame(1)->Width(), 2);

    // An empty source leaves the image but replaces the frames.
    TDibGraphic empty;
    dest.Assign(&empty);
    EXPECT_EQ(dest.Width(), 5);
    EXPECT_EQ(dest.FrameCount(), 0);

    dest.Assign(&dest); // self-assignment keeps everything
    EXPECT_EQ(dest.GetPixelIndex(1, 2), 77);

    // A null source empties the graphic.
    dest.Assign(nullptr);
    EXPECT_TRUE(dest.IsEmpty());
}

class TOtherGraphic : public TGraphic {
public:
    // AssignTo puts this name into its error message.
    std::string ClassName() const override { return "TOtherGraphic"; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}
    void Draw(TCanvas&, const TRect&) override {}

protected:
    int GetWidth() const override { return 1; }
    int GetHeight() const override { return 1; }
    bool GetEmpty() const override { return false; }
};

TEST(DibGraphic, AssignToAnUnknownTargetRaises) {
    TDibGraphic g;
    TOtherGraphic other;
    try {
        g.AssignTo(&other);
        FAIL();
    } catch (const ELumivorError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TDibGraphic to a TOtherGraphic");
    }
    TDibGraphic dest;
    g.NewImage(2, 3, ifTrueColor, nullptr, 96, 96);
    // AssignTo onto another TDibGraphic copies the image.
    g.AssignTo(&dest);
    EXPECT_EQ(dest.Height(), 3);
}

// A tiny multi-image format: a count byte, then one grey byte per 1 x 1 image.
class TByteImages : public TDibGraphic {
public:
    std::string ClassName() const override { return "TByteImages"; }
    // Frames built during a full load are made by CreateNew, so they have this class.
    std::unique_ptr<TDibGraphic> CreateNew() const override {
        return std::make_unique<TByteImages>();
    }
    // Reading the count byte moves the stream one byte forward.
    int GetImageCount(TStream& Stream) override {
        uint8_t count = 0;
        Stream.ReadBuffer(&count, 1);
        return count;
    }
    // Reads the byte ImageIndex places past the position the stream has when LoadImage is called,
    // then makes a 1 x 1 grey image holding it.
    void LoadImage(TStream& Stream, int ImageIndex) override {
        const int64_t start = Stream.Position();
        Stream.SetPosition(start + ImageIndex);
        uint8_t value = 0;
        Stream.ReadBuffer(&value, 1);
        NewImage(1, 1, ifGray256, nullptr, 96, 96);
        SetPixelIndex(0, 0, value);
    }
};

TEST(DibGraphic, LoadFromStreamReadsTheChosenImageOrAllOfThem) {
    const uint8_t three[] = {3, 10, 20, 30};
    {
        TByteImages g;
        g.ImageToLoad = 2;
        TReadOnlyMemoryStream s(three, sizeof three);
        g.LoadFromStream(s);
        // ImageToLoad 2 yields the second grey byte, 20, and creates no frames.
        EXPECT_EQ(g.GetPixelIndex(0, 0), 20);
        EXPECT_EQ(g.FrameCount(), 0);
    }
    {
        TByteImages g;
        g.LoadAllImages = true;
        int changes = 0;
        g.OnChange = [&](TObject*) { ++changes; };
        TReadOnlyMemoryStream s(three, sizeof three);
        g.LoadFromStream(s);
        ASSERT_EQ(g.FrameCount(), 3);
        EXPECT_EQ(g.GetFrame(3)->GetPixelIndex(0, 0), 30);
        EXPECT_EQ(g.GetFrame(3)->ClassName(), "TByteImages");
        // After a full load, frame 1 is current and the main image shows its value.
        EXPECT_EQ(g.CurrentFrame(), 1);
        EXPECT_EQ(g.GetPixelIndex(0, 0), 10);
        // OnChange fires once for the whole load, not once per frame.
        EXPECT_EQ(changes, 1);
    }
    {
        const uint8_t one[] = {1, 42};
        TByteImages g;
        g.LoadAllImages = true;
        TReadOnlyMemoryStream s(one, sizeof one);
        g.LoadFromStream(s);
        // With a single image, LoadAllImages is turned off and no frames are made.
        EXPECT_FALSE(g.LoadAllImages);
        EXPECT_EQ(g.FrameCount(), 0);
        EXPECT_EQ(g.GetPixelIndex(0, 0), 42);
    }
}

TEST(DibGraphic, FrameNumbersAreCheckedAndCurrentFrameIsSticky) {
    TDibGraphic g;
    for (int i = 1; i <= 2; ++i) {
        auto f = std::make_unique<TDibGraphic>();
        f->NewImage(i, i, ifTrueColor, nullptr, 96, 96);
        g.AddFrame(std::move(f));
    }
    // Frames are numbered from 1, so with two frames, -1, 0 and 3 all fail.
    EXPECT_THROW(g.GetFrame(-1), ELumivorError);
    for (int n : {0, 3}) {
        try {
            g.SetCurrentFrame(n);
            ADD_FAILURE();
        } catch (const ELumivorError& e) {
            EXPECT_EQ(std::string(e.what()), "Frame " + std::to_string(n) + " does not exist");
        }
        EXPECT_THROW(g.GetFrame(n), ELumivorError);
    }
    g.SetCurrentFrame(2);
    // Making frame 2 current loads its 2 x 2 image into the main image.
    EXPECT_EQ(g.Width(), 2);
    int changes = 0;
    g.OnChange = [&](TObject*) { ++changes; };
    // The change count starts here and stays 0 through NewImage as well as through the repeated
    // SetCurrentFrame.
    g.NewImage(5, 5, ifTrueColor, nullptr, 96, 96);
    g.SetCurrentFrame(2); // already current: nothing happens
    EXPECT_EQ(g.Width(), 5);
    EXPECT_EQ(changes, 0);
    g.ClearFrames();
    EXPECT_EQ(g.FrameCount(), 0);
    // With no frames, CurrentFrame reports -1.
    EXPECT_EQ(g.CurrentFrame(), -1);
}

TEST(DibGraphic, SingleImageFormatsRefuseToAppend) {
    TByteImages g;
    TMemoryStream s;
    try {
        // TByteImages does not override AppendToStream, and the refusal names its class.
        g.AppendToStream(s);
        FAIL();
    } catch (const ELumivorError& e) {
        EXPECT_STREQ(e.what(), "The TByteImages format does not support multiple images");
    }
}

TEST(DibGraphic, DrawStretchesByNearestNeighbourAndFiresOnAfterDraw) {
    TDibGraphic source;
    source.NewImage(2, 2, ifTrueColor, nullptr, 96, 96);
    source.SetPixel(0, 0, 0xFF0000);
    source.SetPixel(1, 0, 0x00FF00);
    source.SetPixel(0, 1, 0x0000FF);
    source.SetPixel(1, 1, 0xFFFFFF);
    TDibGraphic target;
    target.NewImage(4, 4, ifTrueColor, nullptr, 96, 96);
    int drawn = 0;
    source.OnAfterDraw = [&](TObject* sender) {
        EXPECT_EQ(sender, &source);
        ++drawn;
    };
    // Each source pixel covers a 2 x 2 block of the 4 x 4 target.
    source.Draw(target.Canvas(), {0, 0, 4, 4});
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(target.GetPixel(1, 1), 0xFF0000u);
    EXPECT_EQ(target.GetPixel(2, 1), 0x00FF00u);
    EXPECT_EQ(target.GetPixel(1, 2), 0x0000FFu);
    EXPECT_EQ(target.GetPixel(3, 3), 0xFFFFFFu);

    TDibGraphic grey;
    grey.NewImage(4, 4, ifGray256, nullptr, 96, 96);
    // Only the source's bottom-right quarter lands inside the target, so white covers pixels 0 and
    // 1 on each axis and (2, 2) stays black.
    source.Draw(grey.Canvas(), {-2, -2, 2, 2}); // clipped to the target
    EXPECT_EQ(grey.GetPixel(1, 1), 0xFFFFFFu);
    EXPECT_EQ(grey.GetPixel(2, 2), 0u);
}

// Writes half its bytes, then fails like a full disk would.
class TFailingWriter : public TDibGraphic {
public:
    // Leaves 7 bytes in the stream before throwing, as a write that fails midway would.
    void SaveToStream(TStream& Stream) override {
        Stream.WriteBuffer("partial", 7);
        throw EWriteError("Stream write error");
    }
};

class TGoodWriter : public TDibGraphic {
public:
    void SaveToStream(TStream& Stream) override { Stream.WriteBuffer("new", 3); }
};

TEST(DibGraphic, FailedSaveLeavesTheExistingFileAsItWas) {
    char folder[] = "/tmp/savetestXXXXXX";
    // mkdtemp gives a fresh folder, so the final rmdir can show whether anything was left in it.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string name = std::string(folder) + "/picture.bin";
    {
        TFileStream f(name, fmCreate);
        f.WriteBuffer("old", 3);
    }
    TFailingWriter failing;
    // The exception reaches the caller, and the old bytes must still be in place.
    EXPECT_THROW(failing.SaveToFile(name), EWriteError);
    TMemoryStream m;
    m.LoadFromFile(name);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 3), "old");
    TGoodWriter good;
    good.SaveToFile(name);
    m.LoadFromFile(name);
    // The whole file is read, so any leftover old bytes after "new" would fail the check.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size())), "new");
    std::remove(name.c_str());
    // rmdir succeeds only on an empty folder, so any temporary file left by the failed save would
    // make it fail.
    EXPECT_EQ(rmdir(folder), 0) << "no temporary file left behind";
}

} // namespace

namespace {

// A descendant that sets a default in NewImage, as format classes do.
class TDefaults : public TDibGraphic {
public:
    // Calls the base first, then records the call, so the test can see that TakeImage goes through
    // the virtual NewImage.
    void NewImage(int W, int H, TImageFormat F, const TLogPalette* P, uint16_t X, uint16_t Y) override {
        TDibGraphic::NewImage(W, H, F, P, X, Y);
        Defaulted = true;
    }
    // Stays false unless the overriding NewImage runs.
    bool Defaulted = false;
};

TEST(DibGraphic, TakeImageMovesThePixelsAndEmptiesTheSource) {
    TDibGraphic source;
    source.NewImage(6, 3, ifColor16, nullptr, 200, 100);
    source.SetPixelIndex(5, 2, 9);
    source.FrameDelay = 70;
    // The pointer is kept so that equality after TakeImage proves the buffer moved.
    const uint8_t* pixels = source.Bits();
    TDefaults dest;
    dest.TakeImage(source);
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(dest.Bits(), pixels) << "moved, not copied";
    EXPECT_TRUE(dest.Defaulted);
    EXPECT_EQ(dest.GetPixelIndex(5, 2), 9);
    EXPECT_EQ(dest.XDpi(), 200);
    EXPECT_EQ(dest.YDpi(), 100);
    EXPECT_EQ(dest.FrameDelay, 70);
    // The destination ends with the default 16-colour palette.
    EXPECT_EQ(dest.LogPalette, *DefaultPalette(ifColor16));
    dest.SetPixel(0, 0, 0xFFFFFF); // the converter serves the new palette
    EXPECT_EQ(dest.GetPixelIndex(0, 0), 15);
    TDibGraphic empty;
    dest.TakeImage(empty); // nothing to take: the image stays
    EXPECT_EQ(dest.Width(), 6);
}

} // namespace
