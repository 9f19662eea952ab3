/*
 * Checks TCanvas drawing on TDibGraphic images and through a QPainter. Drawing uses picture
 * coordinates with row 0 at the top while the buffer is stored bottom-up; the copy modes XOR and
 * AND against another image; colours drawn on palette images map back to palette indices; and text
 * ink stays inside its measured box. The fixture makes sure a QGuiApplication exists before any
 * test uses fonts.
 */
#include "imaging/Canvas.h"
#include "imaging/DibGraphic.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Fonts need a GUI application; the offscreen platform gives one without a display.
class Canvas : public ::testing::Test {
protected:
    // This runs once for the suite and creates the application only if none exists yet. The
    // platform variable is set before construction because Qt picks the platform when the
    // application is built. argc and argv are static because QGuiApplication keeps referring to
    // them, and the application itself is static so it lives until the program exits.
    static void SetUpTestSuite() {
        if (QGuiApplication::instance() == nullptr) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "canvas_test";
            static char* argv[] = {name, nullptr};
            static QGuiApplication app(argc, argv);
        }
    }
};

TEST_F(Canvas, DrawsInPictureCoordinatesOnTheBottomUpBuffer) {
    TDibGraphic g;
    g.NewImage(8, 6, ifTrueColor, nullptr, 96, 96);
    TCanvas& c = g.Canvas();
    c.Brush.Color = 0xFF0000;
    // Right and Bottom are exclusive, so {0, 0, 8, 1} fills row 0 only.
    c.FillRect({0, 0, 8, 1}); // the top row
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(g.GetPixel(x, 0), 0xFF0000u);
        EXPECT_EQ(g.GetPixel(x, 1), 0u);
    }
    // In an 8 × 6 image, picture row 0 is the last row in memory, five rows past Bits.
    EXPECT_EQ(g.ScanLine(0), g.Bits() + 5 * g.BytesPerLine());
    c.Pen.Color = 0x00FF00;
    c.MoveTo(0, 5);
    c.LineTo(7, 5);
    EXPECT_EQ(g.GetPixel(0, 5), 0x00FF00u);
    // Only x = 6 is asserted, so the test does not depend on whether LineTo draws its end point.
    EXPECT_EQ(g.GetPixel(6, 5), 0x00FF00u);
    EXPECT_EQ(g.GetPixel(3, 4), 0u);
    c.SetPixel(2, 3, 0x123456);
    EXPECT_EQ(g.GetPixel(2, 3), 0x123456u);
    EXPECT_EQ(c.GetPixel(2, 3), 0x123456u);
}

TEST_F(Canvas, RectangleOutlinesWithPenAndFillsWithBrush) {
    TDibGraphic g;
    g.NewImage(10, 10, ifTrueColor, nullptr, 96, 96);
    TCanvas& c = g.Canvas();
    c.Pen.Color = 0x0000FF;
    c.Brush.Color = 0xFFFF00;
    c.Rectangle({2, 2, 8, 8});
    EXPECT_EQ(g.GetPixel(2, 2), 0x0000FFu);
    EXPECT_EQ(g.GetPixel(7, 7), 0x0000FFu);
    EXPECT_EQ(g.GetPixel(5, 5), 0xFFFF00u);
    EXPECT_EQ(g.GetPixel(8, 8), 0u) << "Right and Bottom are outside";
    EXPECT_EQ(g.GetPixel(1, 1), 0u);
}

TEST_F(Canvas, XorTwiceRestoresAndAndMasks) {
    TDibGraphic g, pattern;
    g.NewImage(4, 4, ifTrueColor, nullptr, 96, 96);
    g.Fill(0x336699);
    pattern.NewImage(4, 4, ifTrueColor, nullptr, 96, 96);
    pattern.Fill(0x0F0F0F);
    pattern.SetPixel(1, 1, 0xFFFFFF);
    TCanvas& c = g.Canvas();
    // cmSrcInvert XORs the pattern in, so a second Draw restores every pixel, including (1, 1)
    // where the pattern is white.
    c.CopyMode = cmSrcInvert;
    c.Draw(0, 0, pattern);
    EXPECT_EQ(g.GetPixel(0, 0), 0x336699u ^ 0x0F0F0Fu);
    c.Draw(0, 0, pattern);
    EXPECT_EQ(g.GetPixel(0, 0), 0x336699u);
    EXPECT_EQ(g.GetPixel(1, 1), 0x336699u);
    // cmSrcAnd keeps only the bits set in both images.
    c.CopyMode = cmSrcAnd;
    c.Draw(0, 0, pattern);
    EXPECT_EQ(g.GetPixel(0, 0), 0x336699u & 0x0F0F0Fu);

    // The same through the painter: QPainter's raster operations on the view.
    TDibGraphic h;
    h.NewImage(4, 4, ifTrueColor, nullptr, 96, 96);
    h.Fill(0x336699);
    // The painter from BeginPaint draws straight onto the image, and pixels are read only after
    // EndPaint. The 2 × 1 fill covers (1, 0) but not (1, 1).
    QPainter& p = h.Canvas().BeginPaint();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(0, 0, 2, 1, QColor(0x0F, 0x0F, 0x0F));
    h.Canvas().EndPaint();
    EXPECT_EQ(h.GetPixel(1, 0), 0x336699u ^ 0x0F0F0Fu);
    EXPECT_EQ(h.GetPixel(1, 1), 0x336699u);
}

TEST_F(Canvas, PaletteImagesMapDrawnColoursBackThroughTheConverter) {
    TDibGraphic g;
    g.NewImage(16, 8, ifColor16, nullptr, 96, 96);
    // The pixel at index 13 lies in row 7, below the fill of rows 0 to 3.
    g.SetPixelIndex(0, 7, 13);
    TCanvas& c = g.Canvas();
    c.Brush.Color = 0xF0F0F0; // nearest VGA entry is white, index 15
    c.FillRect({0, 0, 16, 4});
    EXPECT_EQ(g.GetPixelIndex(3, 2), 15);
    // A new image starts at index 0.
    EXPECT_EQ(g.GetPixelIndex(3, 5), 0) << "untouched pixels keep their index";
    EXPECT_EQ(g.GetPixelIndex(0, 7), 13);
}

TEST_F(Canvas, TextLeavesInkInsideItsBox) {
    TDibGraphic g;
    g.NewImage(120, 40, ifTrueColor, nullptr, 96, 96);
    g.Fill(0xFFFFFF);
    TCanvas& c = g.Canvas();
    // A clear brush stops the text from painting a background, so only glyph pixels differ from
    // the white fill.
    c.Brush.Style = bsClear;
    c.Font.Size = 14;
    c.TextOut(4, 4, "Hello");
    const int w = c.TextWidth("Hello"), h = c.TextHeight("Hello");
    ASSERT_GT(w, 10);
    int ink = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            if (g.GetPixel(x, y) != 0xFFFFFFu) {
                // The box starts at (4, 4) and is TextWidth × TextHeight in size.
                const bool inside = x >= 4 && x < 4 + w && y >= 4 && y < 4 + h;
                (inside ? ink : outside)++;
            }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(outside, 0);
    // Upright, not mirrored: the top half of "H" has ink at the left stem near the top.
    bool topInk = false;
    for (int y = 4; y < 4 + h / 2; ++y)
        for (int x = 4; x < 10; ++x)
            topInk |= g.GetPixel(x, y) != 0xFFFFFFu;
    EXPECT_TRUE(topInk);
}

TEST_F(Canvas, PainterCanvasDrawsADib) {
    QImage target(4, 2, QImage::Format_RGB32);
    target.fill(Qt::black);
    TDibGraphic g;
    // A 2 × 1 grey image is drawn stretched over 4 × 2. The right half takes pixel 1 with grey 200
    // = 0xC8, and the left half takes pixel 0, which is black.
    g.NewImage(2, 1, ifGray256, nullptr, 96, 96);
    g.SetPixelIndex(1, 0, 200);
    QPainter painter(&target);
    TCanvas c(painter);
    g.Draw(c, {0, 0, 4, 2});
    // The painter is ended before target is read.
    painter.end();
    EXPECT_EQ(target.pixel(3, 1) & 0xFFFFFF, 0xC8C8C8u);
    EXPECT_EQ(target.pixel(1, 0) & 0xFFFFFF, 0u);
}

} // namespace
