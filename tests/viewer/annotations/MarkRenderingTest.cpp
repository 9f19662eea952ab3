// Marks burned into an image at 100 percent, compared pixel by pixel with what each
// kind must give, and the screen's drawing compared with the burned result.
#include "imaging/DibGraphic.h"
#include "imaging/ImageFormat.h"
#include "viewer/annotations/AnnotationsEditor.h"
#include "viewer/annotations/ImageMark.h"
#include "viewer/annotations/LineMark.h"
#include "viewer/annotations/RectangleMark.h"
#include "viewer/annotations/StickNoteMark.h"
#include "viewer/annotations/TextMark.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kW = 64, kH = 48;

// Every pixel differs from its neighbours and no channel is 0 or 255.
TColor Background(int X, int Y) {
    // The three components stay strictly between 0 and 255 across the whole image: at (63, 47)
    // they are 17 + 189 = 206, 29 + 188 = 217 and 101 + (63 ^ 47) = 117. This keeps an AND with a
    // mark colour, or a plain overwrite, from matching the background by chance.
    return RGBToColor(uint8_t(17 + X * 3), uint8_t(29 + Y * 4), uint8_t(101 + (X ^ Y)));
}

// Builds a fresh true-colour kW x kH image at 96 dpi. Every pixel holds Background(x, y), so any
// pixel a mark leaves alone can be checked against Background.
std::unique_ptr<TDibGraphic> Picture() {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(kW, kH, ifTrueColor, nullptr, 96, 96);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            image->SetPixel(x, y, Background(x, y));
    return image;
}

// Each test gets its own editor and image. The display rect equals the image and the zoom is 100,
// so mark coordinates map one to one onto image pixels.
struct TFixture {
    TAnnotationsEditor Editor;
    std::unique_ptr<TDibGraphic> Image = Picture();
    TFixture() {
        Editor.SetDisplayRect({0, 0, kW, kH});
        Editor.SetZoom(100);
    }
    // Draws every mark of the editor into the fixture's image.
    void Burn() { Editor.DrawInto(*Image); }
    // Every pixel equals Expected(x, y).
    void ExpectPixels(const std::function<TColor(int, int)>& Expected) {
        // Every mismatch is counted, but only the first five produce a failure message
        // (post-increment gives counts 0 to 4). The final EXPECT_EQ then reports the total.
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (Image->GetPixel(x, y) != Expected(x, y) && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                                  << Image->GetPixel(x, y) << ", expected " << Expected(x, y);
        EXPECT_EQ(wrong, 0);
    }
};

// Half-open test: left and top are inside, right and bottom are outside. For example, Inside(30,
// 5, 10, 5, 30, 25) is false.
bool Inside(int X, int Y, int L, int T, int R, int B) {
    return X >= L && X < R && Y >= T && Y < B;
}

// A new rectangle is expected to be a filled highlighter, ANDing the mark colour into the picture.
// A pixel 0x123456 would become 0x123456 & 0xF0C030 = 0x100010.
TEST(MarkRendering, FilledHighlighterIsSourceAndMarkColour) {
    TFixture f;
    TRectangleMark* mark = f.Editor.AddRectangle(); // filled highlighter by default
    mark->SetMarkRect({10, 5, 30, 25});
    mark->SetMarkColor(0xF0C030);
    f.Burn();
    f.ExpectPixels([](int x, int y) {
        return Inside(x, y, 10, 5, 30, 25) ? Background(x, y) & 0xF0C030 : Background(x, y);
    });
}

TEST(MarkRendering, OutlinedRectangleLeavesTheImageVisibleInside) {
    TFixture f;
    TRectangleMark* mark = f.Editor.AddRectangle();
    // With both filling and highlighting off, only the pen frame is expected to change pixels.
    mark->SetFilled(false);
    mark->SetHighlight(false);
    mark->SetPenWidth(4);
    mark->SetMarkColor(0x00FF00);
    mark->SetMarkRect({10, 10, 40, 30});
    f.Burn();
    // A bitmap of 31 x 21 with the pen centred on its edges (0, 31; 0, 21): columns 0-1
    // and 29-30, rows 0-1 and 19-20; drawn at 30 x 20 the last column and row drop out.
    f.ExpectPixels([](int x, int y) {
        if (!Inside(x, y, 10, 10, 40, 30))
            return Background(x, y);
        // Coordinates relative to the mark's top-left corner, that is, inside its bitmap.
        const int bx = x - 10, by = y - 10;
        const bool pen = bx < 2 || bx >= 29 || by < 2 || by >= 19;
        return pen ? TColor(0x00FF00) : Background(x, y);
    });
}

// Two covers are expected to replace pixels outright. One is a rectangle with highlighting off.
// The other is an image mark without a picture, which fills with its mark colour. The image mark
// reaches the image's right and bottom edges.
TEST(MarkRendering, PlainFilledRectangleAndPicturelessImageCover) {
    TFixture f;
    TRectangleMark* rect = f.Editor.AddRectangle();
    rect->SetHighlight(false);
    rect->SetMarkColor(0x336699);
    rect->SetMarkRect({0, 0, 8, 8});
    TImageMark* image = f.Editor.AddImage();
    image->SetMarkColor(0x102030);
    image->SetMarkRect({50, 40, 64, 48});
    f.Burn();
    f.ExpectPixels([](int x, int y) {
        if (Inside(x, y, 0, 0, 8, 8))
            return TColor(0x336699);
        if (Inside(x, y, 50, 40, 64, 48))
            return TColor(0x102030);
        return Background(x, y);
    });
}

TEST(MarkRendering, StraightLinesAndTheirPlainCopyAfterAHighlighter) {
    TFixture f;
    // Its rect is the whole image, so every pixel not under a line must come out as Background AND
    // yellow.
    TRectangleMark* highlighter = f.Editor.AddRectangle();
    highlighter->SetMarkRect({0, 0, kW, kH});
    highlighter->SetMarkColor(0xFFFF00);
    TLineMark* top = f.Editor.AddLine();
    top->SetLineDirection(0);
    top->SetPenWidth(3);
    top->SetMarkRect({4, 4, 40, 20}); // bitmap 37 x 17, line at y = 5, rows 4-6
    TLineMark* right = f.Editor.AddLine();
    right->SetLineDirection(1);
    right->SetPenWidth(2);
    right->SetMarkRect({20, 20, 50, 44}); // bitmap 31 wide, line at x = 26, columns 25-26
    f.Burn();
    // The lines are drawn with a plain copy: navy, not navy AND the highlighted image.
    f.ExpectPixels([](int x, int y) {
        // Bitmap rows 4-6 shifted down by the mark's top of 4 give image rows 8-10. The line spans
        // the 36 columns of the mark rect.
        if (Inside(x, y, 4, 8, 40, 11))
            return TColor(0x000080);
        // Bitmap columns 25-26 shifted right by the mark's left of 20 give image columns 45-46,
        // over all rows of the mark.
        if (Inside(x, y, 45, 20, 47, 44))
            return TColor(0x000080);
        return Background(x, y) & 0xFFFF00;
    });
}

TEST(MarkRendering, DiagonalLinesStayOnTheirDiagonal) {
    // Directions 2 and 3 are the two diagonals. A fresh fixture per direction keeps the runs
    // independent.
    for (uint8_t direction : {2, 3}) {
        TFixture f;
        TLineMark* line = f.Editor.AddLine();
        line->SetLineDirection(direction);
        line->SetPenWidth(1);
        line->SetMarkRect({10, 10, 40, 40});
        f.Burn();
        int changed = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Only changed pixels are checked. Each must be navy and lie within one pixel of
                // its diagonal.
                if (f.Image->GetPixel(x, y) == Background(x, y))
                    continue;
                ++changed;
                EXPECT_EQ(f.Image->GetPixel(x, y), 0x000080u);
                const int bx = x - 10, by = y - 10;
                // Direction 2 follows bx == by from the top-left. Direction 3 follows bx + by ==
                // 31, the other diagonal.
                EXPECT_LE(std::abs(direction == 2 ? bx - by : bx + by - 31), 1) << x << "," << y;
            }
        // Requires a real line, since a drawing that changed nothing would pass every check in the
        // loop.
        EXPECT_GE(changed, 25);
    }
}

TEST(MarkRendering, PictureIsStretchedByNearestNeighbourAndKeysOutItsCorner) {
    TDibGraphic picture;
    picture.NewImage(2, 2, ifTrueColor, nullptr, 96, 96);
    picture.SetPixel(0, 0, 0xFF0000);
    picture.SetPixel(1, 0, 0x00FF00);
    picture.SetPixel(0, 1, 0x0000FF); // bottom-left: the key when transparent
    picture.SetPixel(1, 1, 0xFFFFFF);
    for (bool transparent : {false, true}) {
        TFixture f;
        TImageMark* mark = f.Editor.AddImage();
        // The same 2 x 2 picture serves both runs; only the transparency flag differs.
        mark->SetPicture(picture.SaveToDib());
        mark->SetTransparent(transparent);
        mark->SetMarkRect({8, 8, 16, 12}); // 8 x 4 on screen: each picture pixel 4 x 2
        f.Burn();
        f.ExpectPixels([&](int x, int y) {
            if (!Inside(x, y, 8, 8, 16, 12))
                return Background(x, y);
            // Nearest neighbour: (13, 11) maps to picture pixel ((13 - 8) / 4, (11 - 8) / 2) = (1,
            // 1), which is white.
            const TColor c = picture.GetPixel((x - 8) / 4, (y - 8) / 2);
            // With transparency on, the blue pixels, which share the key's colour, let the
            // background through.
            return transparent && c == 0x0000FF ? Background(x, y) : c;
        });
    }
}

TEST(MarkRendering, StickNoteHasItsShadowAndTextOnlyInside) {
    // No fixture here: only the sizes the note computes for a 199 x 50 rect at 96 dpi are checked,
    // with nothing drawn.
    TAnnotationsEditor editor;
    editor.SetDisplayResolution(96);
    TStickNoteMark* wide = editor.AddStickNote();
    wide->SetMarkRect({0, 0, 199, 50});
    EXPECT_EQ(TStickNoteMark::ShadowWidth(wide->CreateBitmap().Image.width()), 5);
    EXPECT_EQ(wide->DrawnFontSize(), 16);

    // A bitmap of 64 x 48 has a 2-pixel shadow (1.6 rounded); drawn at 63 x 47 the
    // shadow shows in column 62 and row 46, the corners it leaves are key-coloured.
    auto expected = [](int x, int y) {
        if (!Inside(x, y, 0, 0, 63, 47))
            return Background(x, y);
        // The yellow body covers everything but the last column and row of the mark.
        if (x < 62 && y < 46)
            return TColor(0xFFFF00);
        // Column 62 and row 46 are the shadow, offset by its width of 2. Their first two pixels
        // are the key-coloured corners and show the background.
        if (x >= 2 && y >= 2)
            return TColor(0x000000);
        return Background(x, y);
    };
    TFixture f;
    TStickNoteMark* note = f.Editor.AddStickNote();
    // Empty text, so only the body and the shadow are drawn.
    note->SetText("");
    note->SetMarkRect({0, 0, 63, 47});
    f.Burn();
    f.ExpectPixels(expected);

    TFixture t;
    TStickNoteMark* texted = t.Editor.AddStickNote();
    texted->SetText("Hi there");
    texted->SetMarkRect({0, 0, 63, 47});
    t.Burn();
    // Counts pixels that differ from the empty note. Each must be a black pixel inside the yellow
    // body.
    int text = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const TColor c = t.Image->GetPixel(x, y);
            if (c == expected(x, y))
                continue;
            EXPECT_TRUE(x < 62 && y < 46 && c == 0) << x << "," << y;
            ++text;
        }
    EXPECT_GT(text, 20);
}

TEST(MarkRendering, TextChangesPixelsOnlyInsideTheMark) {
    // Each colour gets its own fixture.
    for (TColor textColor : {TColor(0xFF0000), TColor(0xFFFFFF)}) {
        TFixture f;
        TTextMark* text = f.Editor.AddText();
        TFont font = text->Font();
        font.Color = textColor;
        font.Size = 14;
        text->SetFont(font);
        // Mixes letters with descenders, brackets, an ampersand and a tab, and every pixel it
        // touches must stay inside the mark rect.
        text->SetText("Wg(&)\tX");
        text->SetMarkRect({6, 6, 60, 40});
        f.Burn();
        int changed = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (f.Image->GetPixel(x, y) != Background(x, y)) {
                    ++changed;
                    EXPECT_TRUE(Inside(x, y, 6, 6, 60, 40)) << x << "," << y;
                    // Every changed pixel must be exactly the text colour, so no blended edge
                    // pixels are expected.
                    EXPECT_EQ(f.Image->GetPixel(x, y), textColor);
                }
        // White text on the common key (white) must still show.
        EXPECT_GT(changed, 20) << std::hex << textColor;
    }
}

TEST(MarkRendering, ScreenDrawingMatchesTheBurnedImage) {
    for (double zoom : {100.0, 200.0, 50.0}) {
        TFixture f;
        TRectangleMark* highlighter = f.Editor.AddRectangle();
        highlighter->SetMarkRect({3, 3, 30, 20});
        highlighter->SetMarkColor(0xC0F0C0);
        TRectangleMark* outline = f.Editor.AddRectangle();
        outline->SetFilled(false);
        outline->SetMarkRect({20, 10, 60, 44});
        TLineMark* line = f.Editor.AddLine();
        line->SetMarkRect({0, 30, 50, 47});
        // The zoom is set after the marks are added, so the drawing below uses the marks as they
        // stand at that zoom.
        f.Editor.SetZoom(zoom);

        // The screen: the image at the zoom (nearest neighbour) with DrawAll over it.
        const int w = int(kW * zoom / 100), h = int(kH * zoom / 100);
        QImage screen(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                screen.setPixel(x, y, 0xFF000000u | Background(x * kW / w, y * kH / h));
        {
            QPainter painter(&screen);
            // Closing the scope destroys the painter, so all drawing has ended before the pixels
            // are read.
            TCanvas canvas(painter);
            f.Editor.DrawAll(canvas);
        }
        // The same image and marks burned at that zoom's size.
        TDibGraphic scaled;
        scaled.NewImage(w, h, ifTrueColor, nullptr, 96, 96);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                scaled.SetPixel(x, y, Background(x * kW / w, y * kH / h));
        for (int i = 0; i < f.Editor.Count(); ++i) {
            TGenericMark* mark = f.Editor.Marks(i);
            // Each mark draws its own bitmap at its Bounds' top-left corner, which is what the
            // screen drawing must reproduce.
            mark->DrawTo(scaled.Canvas(), mark->Bounds().Left, mark->Bounds().Top);
        }
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += (screen.pixel(x, y) & 0xFFFFFFu) != scaled.GetPixel(x, y);
        EXPECT_EQ(wrong, 0) << "zoom " << zoom;
    }
}

} // namespace
