// Packed DIBs, platform bitmaps (QImage), other graphics and the clipboard.
#include "imaging/Bitmap.h"
#include "imaging/Canvas.h"
#include "imaging/Clipboard.h"
#include "imaging/DibGraphic.h"
#include "imaging/Exceptions.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstring>
#include <functional>

namespace {

// A packed DIB: the 40-byte header, Table (blue, green, red, 0 per entry) and Pixels.
std::vector<uint8_t> Dib(int W, int H, int Bits, const std::vector<uint32_t>& Table,
                         const std::vector<uint8_t>& Pixels, uint32_t Compression = 0,
                         uint32_t ImageSize = 0, uint32_t ClrUsed = 0,
                         int32_t PelsPerMeter = 3937) {
    // Builds a BITMAPINFOHEADER-style header with no file header. Pixels are appended as given, so
    // callers must supply rows already padded to 4 bytes.
    std::vector<uint8_t> b;
    // Writes the N low bytes of V, least significant first (little-endian).
    auto put = [&](uint32_t V, int N) {
        for (int i = 0; i < N; ++i)
            b.push_back(uint8_t(V >> (8 * i)));
    };
    put(40, 4);
    put(uint32_t(W), 4);
    put(uint32_t(H), 4);
    put(1, 2);
    put(uint32_t(Bits), 2);
    // Compression 1 is RLE8 and 3 is bit fields in the cases below. The rest of the header
    // follows: image size, both resolutions from PelsPerMeter, colours used, and colours important
    // set to 0.
    put(Compression, 4);
    put(ImageSize, 4);
    put(uint32_t(PelsPerMeter), 4);
    put(uint32_t(PelsPerMeter), 4);
    put(ClrUsed, 4);
    put(0, 4);
    // A table value written as 0x00RRGGBB in little-endian order lands as blue, green, red, 0, so
    // colours read back in the same 0xRRGGBB form.
    for (uint32_t c : Table)
        put(c, 4);
    b.insert(b.end(), Pixels.begin(), Pixels.end());
    return b;
}

std::vector<uint32_t> GreyTable(int N, int Step) {
    std::vector<uint32_t> t;
    for (int i = 0; i < N; ++i)
        t.push_back(uint32_t(i * Step) * 0x010101u);
    return t;
}

// Returns what() of an exception of type E, or "no error" if none is thrown. Exceptions of other
// types propagate and fail the test.
template <class E> std::string ErrorOf(const std::function<void()>& F) {
    try {
        F();
    } catch (const E& e) {
        return e.what();
    }
    return "no error";
}

void PaintAll(TDibGraphic& G, TImageFormat Format, int W, int H) {
    // Horizontal and vertical resolutions differ (120 and 60), so a swap of the two would be
    // detected.
    G.NewImage(W, H, Format, nullptr, 120, 60);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (Format == ifTrueColor)
                G.SetPixel(x, y, RGBToColor(uint8_t(x * 40), uint8_t(y * 50), uint8_t(x * y)));
            else
                G.SetPixelIndex(x, y, (x + 2 * y) % G.LogPalette.palNumEntries);
        }
}

// Compares colours, not indices or formats, so a palette image and its true-colour copy count as
// the same when their colours agree.
bool SamePixels(const TDibGraphic& A, const TDibGraphic& B) {
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x)
            if (A.GetPixel(x, y) != B.GetPixel(x, y))
                return false;
    return true;
}

TEST(PackedDib, PalettesDecideTheFormat) {
    const struct {
        const char* Name;
        std::vector<uint8_t> Dib;
        TImageFormat Format;
        TColor TopLeft, TopRight;
    } cases[] = {
        // 2 x 2, rows bottom-up: the second row given is the top row.
        {"8 bits, grey", Dib(2, 2, 8, GreyTable(256, 1), {1, 2, 0, 0, 200, 100, 0, 0}), ifGray256,
         0xC8C8C8, 0x646464},
        {"4 bits, grey", Dib(2, 2, 4, GreyTable(16, 17), {0x12, 0, 0, 0, 0xF0, 0, 0, 0}), ifGray16,
         0xFFFFFF, 0x000000},
        {"8 bits, colours",
         Dib(2, 2, 8, {0x0000FF, 0x00FF00, 0xFF0000}, {0, 1, 0, 0, 2, 0, 0, 0}, 0, 0, 3),
         ifColor256, 0xFF0000, 0x0000FF},
        {"4 bits, colours",
         Dib(2, 2, 4, {0x102030, 0x405060}, {0x01, 0, 0, 0, 0x10, 0, 0, 0}, 0, 0, 2), ifColor16,
         0x405060, 0x102030},
        {"1 bit", Dib(2, 2, 1, {0, 0xFFFFFF}, {0x40, 0, 0, 0, 0x80, 0, 0, 0}), ifBlackWhite,
         0xFFFFFF, 0x000000},
        {"24 bits", Dib(2, 2, 24, {}, {1, 2, 3, 4, 5, 6, 0, 0, 0x30, 0x20, 0x10, 0xFF, 0, 0, 0, 0}),
         ifTrueColor, 0x102030, 0x0000FF},
        {"24 bits top-down",
         Dib(2, -2, 24, {}, {0x30, 0x20, 0x10, 0xFF, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}),
         ifTrueColor, 0x102030, 0x0000FF},
    };
    // The grey and colour cases share bit counts, so the table's contents, not the bit count
    // alone, must pick the format.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TDibGraphic g;
        g.LoadFromDib(c.Dib.data(), c.Dib.size());
        EXPECT_EQ(g.ImageFormat(), c.Format);
        // In the 4-bit grey case, the top byte 0xF0 puts 15 in the high nibble (pixel 0), and 15 *
        // 17 = 255 gives white. In the 24-bit case, bytes 0x30, 0x20, 0x10 are blue, green, red,
        // so they read back as 0x102030.
        EXPECT_EQ(g.GetPixel(0, 0), c.TopLeft);
        EXPECT_EQ(g.GetPixel(1, 0), c.TopRight);
        // Every case uses the default PelsPerMeter argument, which must read back as 100 dpi.
        EXPECT_EQ(g.XDpi(), 100);
    }
}

TEST(PackedDib, DeepAndCompressedDibsGoThroughTheLoader) {
    // 16 bits 5-6-5 with bit-field masks after the header, 32 bits plain, and RLE8.
    const std::vector<uint8_t> rgb565 = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF};
    // 32-bit pixels are blue, green, red and an ignored byte, listed bottom row first.
    const std::vector<uint8_t> bgrx = {0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 9, 9, 9, 0};
    // Run of 2 pixels of index 1, end of line, run of 2 pixels of index 2, end of bitmap. The
    // bottom row becomes green and the top row red.
    const std::vector<uint8_t> rle8 = {2, 1, 0, 0, 2, 2, 0, 1};
    const struct {
        const char* Name;
        std::vector<uint8_t> Dib;
        TImageFormat Format;
        TColor Top[2], Bottom[2];
    } cases[] = {
        // The loader widens 5 and 6 bits by shifting.
        {"16 bits",
         Dib(2, 2, 16, {0xF800, 0x07E0, 0x001F}, rgb565, 3),
         ifTrueColor,
         {0x0000F8, 0xF8FCF8},
         {0xF80000, 0x00FC00}},
        {"32 bits",
         Dib(2, 2, 32, {}, bgrx),
         ifTrueColor,
         {0xFF0000, 0x090909},
         {0xFF0000, 0x00FF00}},
        {"RLE8",
         Dib(2, 2, 8, {0x0000FF, 0x00FF00, 0xFF0000}, rle8, 1, uint32_t(rle8.size()), 3),
         ifColor256,
         {0xFF0000, 0xFF0000},
         {0x00FF00, 0x00FF00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TDibGraphic g;
        g.LoadFromDib(c.Dib.data(), c.Dib.size());
        EXPECT_EQ(g.ImageFormat(), c.Format);
        EXPECT_EQ(g.GetPixel(0, 0), c.Top[0]);
        EXPECT_EQ(g.GetPixel(1, 0), c.Top[1]);
        EXPECT_EQ(g.GetPixel(0, 1), c.Bottom[0]);
        // In the 16-bit case, 0xFFFF shifts to 0xF8FCF8 rather than white, and 0x001F to 0x0000F8.
        EXPECT_EQ(g.GetPixel(1, 1), c.Bottom[1]);
    }
}

TEST(PackedDib, SaveAndLoadKeepEveryFormat) {
    TDibGraphic small;
    small.NewImage(2, 2, ifColor16, nullptr, 96, 96);
    // 40 header bytes, plus 16 table entries of 4 bytes, plus 2 rows padded to 4 bytes each.
    EXPECT_EQ(small.SaveToDib().size(), 40u + 64u + 8u);

    for (TImageFormat f : {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor}) {
        TDibGraphic g, back;
        // An odd width of 13 forces row padding in every format.
        PaintAll(g, f, 13, 5);
        const std::vector<uint8_t> dib = g.SaveToDib();
        back.LoadFromDib(dib.data(), dib.size());
        EXPECT_EQ(back.ImageFormat(), f) << int(f);
        EXPECT_TRUE(SamePixels(g, back)) << int(f);
        EXPECT_EQ(back.XDpi(), 120);
        EXPECT_EQ(back.YDpi(), 60);
    }
}

TEST(PackedDib, FailureTable) {
    TDibGraphic empty, g;
    // 2 bits per pixel is not among the loadable depths.
    const auto twoBits = Dib(2, 2, 2, GreyTable(4, 85), {0, 0, 0, 0, 0, 0, 0, 0});
    // The header promises 64 rows of 64 bytes, but only 3 pixel bytes follow.
    const auto truncated = Dib(64, 64, 8, GreyTable(256, 1), {1, 2, 3});
    // RLE8 compression with an image size of 0 leaves the loader no length for the compressed
    // data.
    const auto rleNoSize = Dib(2, 2, 8, GreyTable(256, 1), {2, 1, 0, 1}, 1, 0);
    // 20 bytes are too short for the 40-byte header.
    const std::vector<uint8_t> shortHeader(20, 0);
    EXPECT_EQ(ErrorOf<ELumivorError>([&] { empty.SaveToDib(); }), "Graphic is empty");
    EXPECT_EQ(ErrorOf<ELumivorError>([&] { g.LoadFromDib(twoBits.data(), twoBits.size()); }),
              "Unsupported bit count");
    EXPECT_EQ(ErrorOf<ELumivorError>([&] { g.LoadFromDib(truncated.data(), truncated.size()); }),
              "Invalid HDIB");
    EXPECT_EQ(ErrorOf<ELumivorError>([&] { g.LoadFromDib(rleNoSize.data(), rleNoSize.size()); }),
              "Invalid HDIB");
    EXPECT_EQ(
        ErrorOf<ELumivorError>([&] { g.LoadFromDib(shortHeader.data(), shortHeader.size()); }),
        "Invalid HDIB");
    EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { g.LoadFromBitmapHandle(QImage()); }),
              "Invalid bitmap");
    const QImage image(2, 2, QImage::Format_RGB32);
    // Format 8 is rejected by its number even though a valid image is passed.
    EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { g.LoadFromClipboardFormat(8, &image, nullptr); }),
              "Unknown clipboard format, 8");
    EXPECT_EQ(
        ErrorOf<EInvalidGraphic>([&] { g.LoadFromClipboardFormat(kCfBitmap, nullptr, nullptr); }),
        "Unknown clipboard format, 2");
    // g never loads successfully here, so every failure must leave it without partial content.
    EXPECT_TRUE(g.IsEmpty());
}

TEST(PlatformBitmap, DepthsAndResolution) {
    // A width of 9 makes the second row's last pixel fall in a second byte.
    QImage mono(9, 2, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(0);
    mono.setPixel(8, 1, 1);
    QImage indexed(3, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(40, 50, 60)});
    indexed.fill(0);
    // Pixel 2 takes entry 1, (40, 50, 60), which is 0x28323C.
    indexed.setPixel(2, 0, 1);
    QImage rgb16(3, 1, QImage::Format_RGB16);
    rgb16.fill(QColor(255, 0, 0));
    QImage argb(3, 1, QImage::Format_ARGB32);
    argb.fill(QColor(0, 255, 0));
    QImage grab(3, 1, QImage::Format_BGR888);
    grab.fill(QColor(1, 2, 3));
    grab.setDotsPerMeterX(11811); // 300 dpi
    grab.setDotsPerMeterY(2362);  // 60 dpi
    const struct {
        const char* Name;
        QImage Image;
        TImageFormat Format;
        int X, Y;
        TColor Colour;
    } cases[] = {
        {"1 bit", mono, ifBlackWhite, 8, 1, 0xFFFFFF},
        {"8 bits", indexed, ifColor256, 2, 0, 0x28323C},
        {"16 bits", rgb16, ifTrueColor, 1, 0, 0xFF0000},
        {"32 bits", argb, ifTrueColor, 1, 0, 0x00FF00},
        {"24 bits", grab, ifTrueColor, 2, 0, 0x010203},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TDibGraphic g;
        g.LoadFromBitmapHandle(c.Image);
        EXPECT_EQ(g.ImageFormat(), c.Format);
        EXPECT_EQ(g.GetPixel(c.X, c.Y), c.Colour);
        // QImage colours carry alpha in the top byte, which is masked off before comparing.
        EXPECT_EQ(g.GetPixel(0, 0), TColor(c.Image.pixel(0, 0) & 0xFFFFFF));
    }
    TDibGraphic g;
    g.LoadFromBitmapHandle(grab);
    EXPECT_EQ(g.XDpi(), 300);
    EXPECT_EQ(g.YDpi(), 60);
}

// A graphic that is not a DIB: a red square on a white one, drawn through the canvas.
class TSquares : public TGraphic {
public:
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}
    // The white fill starts one pixel in, leaving column 0 and row 0 untouched. The red square
    // covers pixels 2 and 3 on each axis, since Right and Bottom are exclusive.
    void Draw(TCanvas& Canvas, const TRect& R) override {
        Canvas.Brush.Color = 0xFFFFFF;
        Canvas.FillRect({R.Left + 1, R.Top + 1, R.Right, R.Bottom});
        Canvas.Brush.Color = 0xFF0000;
        Canvas.FillRect({R.Left + 2, R.Top + 2, R.Left + 4, R.Top + 4});
    }
    std::string ClassName() const override { return "TSquares"; }

protected:
    // Assign sizes the new image from these fixed dimensions.
    int GetWidth() const override { return 6; }
    int GetHeight() const override { return 5; }
    bool GetEmpty() const override { return false; }
};

TEST(GraphicExchange, AssignFromBitmapsAndOtherGraphics) {
    TDibGraphic g;
    // A frame is added first so that Assign's clearing of frames is observable.
    g.AddFrame(std::make_unique<TDibGraphic>());

    TSquares squares;
    g.Assign(&squares);
    EXPECT_EQ(g.FrameCount(), 0);
    EXPECT_EQ(g.ImageFormat(), ifTrueColor);
    EXPECT_EQ(g.Width(), 6);
    EXPECT_EQ(g.GetPixel(0, 0), 0x000000u); // black where the graphic draws nothing
    EXPECT_EQ(g.GetPixel(1, 1), 0xFFFFFFu);
    EXPECT_EQ(g.GetPixel(3, 3), 0xFF0000u);

    TBitmap bitmap;
    bitmap.Handle = QImage(4, 3, QImage::Format_Indexed8);
    bitmap.Handle.setColorTable({qRgb(1, 1, 1), qRgb(200, 100, 50)});
    // Every pixel takes index 1, which is (200, 100, 50), so pixel (3, 2) is expected as 0xC86432.
    bitmap.Handle.fill(1);
    g.AddFrame(std::make_unique<TDibGraphic>());
    g.Assign(&bitmap);
    EXPECT_EQ(g.FrameCount(), 0);
    EXPECT_EQ(g.ImageFormat(), ifColor256);
    EXPECT_EQ(g.GetPixel(3, 2), 0xC86432u);
}

TEST(GraphicExchange, AssignToABitmapDrawsTwentyFourBits) {
    for (TImageFormat f : {ifBlackWhite, ifColor16, ifTrueColor}) {
        TDibGraphic g;
        PaintAll(g, f, 7, 3);
        TBitmap bitmap;
        // The target starts as a 1 x 1 mono image, so AssignTo must replace both its size and its
        // depth.
        bitmap.Handle = QImage(1, 1, QImage::Format_Mono);
        g.AssignTo(&bitmap);
        EXPECT_EQ(bitmap.PixelFormat(), 24);
        ASSERT_EQ(bitmap.Width(), 7);
        ASSERT_EQ(bitmap.Height(), 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(TColor(bitmap.Handle.pixel(x, y) & 0xFFFFFF), g.GetPixel(x, y));
    }
    TDibGraphic g;
    PaintAll(g, ifTrueColor, 2, 2);
    TSquares other;
    // The error names both class names.
    EXPECT_EQ(ErrorOf<ELumivorError>([&] { g.AssignTo(&other); }),
              "Cannot assign a TDibGraphic to a TSquares");
}

class ClipboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The clipboard needs a QGuiApplication. The offscreen platform is used unless the
        // environment already names one, so the suite runs without a display.
        if (qgetenv("QT_QPA_PLATFORM").isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (QCoreApplication::instance() == nullptr) {
            // argc and argv are static because QGuiApplication keeps referring to them for its
            // whole lifetime. The application object is never deleted and lasts until the process
            // exits.
            static int argc = 1;
            static char name[] = "clipboard";
            static char* argv[] = {name, nullptr};
            static QGuiApplication* app = new QGuiApplication(argc, argv);
            (void)app;
        }
    }
};

TEST_F(ClipboardTest, CopyAndPasteKeepDepths) {
    const struct {
        TImageFormat Format;
        int ClipboardDepth;
        TImageFormat Pasted;
    } cases[] = {{ifBlackWhite, 1, ifBlackWhite},
                 {ifGray256, 32, ifTrueColor},
                 {ifColor16, 32, ifTrueColor},
                 {ifTrueColor, 32, ifTrueColor}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Format));
        TDibGraphic g;
        PaintAll(g, c.Format, 11, 4);
        Clipboard().Assign(g);
        // OpenCount returning to 0 shows that Assign closed the clipboard it opened.
        EXPECT_EQ(Clipboard().OpenCount(), 0);
        ASSERT_TRUE(Clipboard().HasFormat(kCfBitmap));
        EXPECT_EQ(Clipboard().GetAsHandle(kCfBitmap).depth(), c.ClipboardDepth);

        TDibGraphic pasted;
        // The pasted graphic starts with a frame to show that pasting clears frames.
        pasted.AddFrame(std::make_unique<TDibGraphic>());
        pasted.Assign(Clipboard());
        EXPECT_EQ(pasted.FrameCount(), 0);
        EXPECT_EQ(pasted.ImageFormat(), c.Pasted);
        EXPECT_TRUE(SamePixels(g, pasted));
        // The horizontal resolution survives the clipboard round trip.
        EXPECT_EQ(pasted.XDpi(), 120);
    }
    // An 8-bit bitmap put there by another program keeps its 8 bits.
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(9, 8, 7), qRgb(1, 2, 3)});
    indexed.fill(1);
    Clipboard().SetAsHandle(kCfBitmap, indexed);
    TDibGraphic pasted;
    pasted.Assign(Clipboard());
    EXPECT_EQ(pasted.ImageFormat(), ifColor256);
    // Index 1 of the foreign image is (1, 2, 3).
    EXPECT_EQ(pasted.GetPixel(1, 0), 0x010203u);
}

TEST_F(ClipboardTest, EmptyClipboardFailsAndCloses) {
    QGuiApplication::clipboard()->clear();
    TDibGraphic g;
    // An empty clipboard gives the same unknown-format error as a missing bitmap.
    EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] { g.Assign(Clipboard()); }),
              "Unknown clipboard format, 2");
    // The clipboard is closed again even though Assign threw.
    EXPECT_EQ(Clipboard().OpenCount(), 0);
}

} // namespace
