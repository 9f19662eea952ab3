// Page fitting of TDibGraphicPrinter with given printer metrics, and the print
// options dialog; printing itself is checked through CUPS in print_e2e.sh.
#include "capture/DibGraphicPrinter.h"
#include "app/PrintOptionForm.h"
#include "app/UpDown.h"
#include "imaging/Exceptions.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// A 600-dpi printer with a 4800 × 6600 printable area 100 px in from the left and
// 150 px down from the top of the sheet.
TPrinterMetrics Metrics600() {
    TPrinterMetrics m;
    m.PageWidth = 4800;
    m.PageHeight = 6600;
    m.PixelsPerInchX = 600;
    m.PixelsPerInchY = 600;
    m.OffsetLeft = 100;
    m.OffsetTop = 150;
    // The unprintable right and bottom bands equal the left and top offsets, so the whole sheet is
    // 5000 × 6900 pixels.
    m.UnprintableRight = 100;
    m.UnprintableBottom = 150;
    return m;
}

// One PrintRect expectation: Name is printed on failure, and Expected lists Left, Top, Right and
// Bottom in the order the failure message prints them.
struct TRectCase {
    const char* Name;
    TPrintLayout Layout;
    TRect Expected;
};

// Dpi sets both XDpi and YDpi, and 0 means the image has no resolution; Width, Height and the
// margins are in inches, defaulting to 5 × 5 with no margins.
TPrintLayout Layout(TPrintSizeMode Mode, int W, int H, int Dpi = 0, double Width = 5,
                    double Height = 5, double Left = 0, double Top = 0) {
    TPrintLayout l;
    l.Mode = Mode;
    l.ImageWidth = W;
    l.ImageHeight = H;
    l.XDpi = l.YDpi = Dpi;
    l.Width = Width;
    l.Height = Height;
    l.LeftMargin = Left;
    l.TopMargin = Top;
    return l;
}

TEST(PrintRect, ModesOnA600DpiPage) {
    // Worked sizes on the 4800 × 6600 area: 1000 × 1000 at 100 dpi is 10 in, or 6000 px, and 4800
    // / 6000 = 0.8; 300 × 200 at 300 dpi is 600 × 400 and stays that size; 96 × 192 at 96 dpi is 1
    // × 2 in, or 600 × 1200; a 5 in width is 3000 px, so 7 × 3000 gives 3000 × 3000 / 7 = 1285714
    // with no clamp to the page; 3 × 1.5 in is 1800 × 900.
    const TRectCase cases[] = {
        {"full page, wide: the width fills", Layout(smFullPage, 1000, 500), {0, 0, 4800, 2400}},
        {"full page, tall: 9600 >= 6600, the height fills",
         Layout(smFullPage, 500, 1000),
         {0, 0, 3300, 6600}},
        {"full page ignores margins",
         Layout(smFullPage, 1000, 500, 0, 5, 5, 2, 2),
         {0, 0, 4800, 2400}},
        {"original size 100 dpi: 6000 shrunk by 0.8",
         Layout(smOriginalSize, 1000, 1000, 100),
         {0, 0, 4800, 4800}},
        {"original size smaller than the page is not enlarged",
         Layout(smOriginalSize, 300, 200, 300),
         {0, 0, 600, 400}},
        {"original size without resolution takes the screen's 96 dpi",
         Layout(smOriginalSize, 96, 192, 0),
         {0, 0, 600, 1200}},
        {"specific width 5 in, any image", Layout(smSpecificWidth, 1000, 500), {0, 0, 3000, 1500}},
        {"specific width 5 in, tall image",
         Layout(smSpecificWidth, 7, 3000),
         {0, 0, 3000, 1285714}},
        {"specific height 2.5 in",
         Layout(smSpecificHeight, 1000, 500, 0, 5, 2.5),
         {0, 0, 3000, 1500}},
        {"specific width and height",
         Layout(smSpecificWidthAndHeight, 10, 10, 0, 3, 1.5),
         {0, 0, 1800, 900}},
        {"stretch: one pixel short", Layout(smStretchToPage, 10, 10), {0, 0, 4799, 6599}},
        {"stretch ignores margins",
         Layout(smStretchToPage, 10, 10, 0, 5, 5, 1, 1),
         {0, 0, 4799, 6599}},
        // 1 in = 600 px from the sheet edge, of which the offset (100, 150) is unprintable.
        {"margins shift beyond the offset",
         Layout(smSpecificWidth, 100, 100, 0, 1, 1, 1, 1),
         {500, 450, 1100, 1050}},
        {"margins inside the unprintable band shift nothing",
         Layout(smSpecificWidth, 100, 100, 0, 1, 1, 0.1, 0.2),
         {0, 0, 600, 600}},
    };
    for (const TRectCase& c : cases) {
        // The last argument, 96, is the resolution used when the layout has none, as the 96 × 192
        // case shows.
        const TRect r = PrintRect(c.Layout, Metrics600(), 96);
        EXPECT_EQ(r, c.Expected) << c.Name << ": got " << r.Left << "," << r.Top << "," << r.Right
                                 << "," << r.Bottom;
    }
}

TEST(PrintRect, OriginalSizeFactorIsSinglePrecision) {
    // The shrink factor is kept as a float: 7000 × float(4800 / 7000) is what lands.
    const TPrinterMetrics m = Metrics600();
    const TRect r = PrintRect(Layout(smOriginalSize, 7000, 7000, 600), m, 96);
    // The expected value is built the same way as the code under test, as a float minimum of the
    // two ratios widened to double, so the check pins the single-precision rounding and not just
    // the rough size.
    const float f = std::min(float(4800.0 / 7000), float(6600.0 / 7000));
    EXPECT_EQ(r.Right, int(7000 * double(f)));
    EXPECT_EQ(r.Bottom, int(7000 * double(f)));
}

TEST(PrintRect, SizesWithoutAPixelValueRaise) {
    // Each size overflows an int once converted to pixels: 1e300 in × 600, and 1e10 in × 600 =
    // 6e12.
    for (const TPrintLayout& l : {Layout(smSpecificWidth, 10, 10, 0, 1e300),
                                  Layout(smSpecificWidthAndHeight, 10, 10, 0, 5, 1e10),
                                  Layout(smSpecificHeight, 10, 10, 0, 5, 1e300)}) {
        try {
            PrintRect(l, Metrics600(), 96);
            // Reaching this line means PrintRect returned instead of throwing.
            ADD_FAILURE() << "no error for mode " << int(l.Mode);
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "LvMisc unit: Error in SafeTrunc.");
        }
    }
}

// The orientation is landscape only when the result is wider than it is tall, so a square counts
// as portrait.
TEST(PrintRect, Orientation) {
    EXPECT_TRUE(PrintLandscape(Layout(smFullPage, 1000, 500)));
    EXPECT_FALSE(PrintLandscape(Layout(smFullPage, 500, 1000)));
    EXPECT_FALSE(PrintLandscape(Layout(smOriginalSize, 700, 700))); // square: portrait
    // Width and height mode goes by the inches, not by the picture.
    EXPECT_TRUE(PrintLandscape(Layout(smSpecificWidthAndHeight, 10, 1000, 0, 6, 4)));
    EXPECT_FALSE(PrintLandscape(Layout(smSpecificWidthAndHeight, 1000, 10, 0, 4, 4)));
}

TEST(PrintOptionForm, ControlsFollowTheCheckedMode) {
    // A new form starts with Full Page checked, fields of 5 and 3 that match their up-downs, and a
    // height limit of 24.
    TPrintOptionForm form;
    EXPECT_EQ(form.windowTitle(), "Print Options");
    EXPECT_EQ(form.size(), QSize(364, 259));
    EXPECT_TRUE(form.FullPageRB->isChecked());
    EXPECT_EQ(form.WidthFld->text(), "5");
    EXPECT_EQ(form.HeightFld->text(), "3");
    EXPECT_EQ(form.WidthUpDown->Position(), 5);
    EXPECT_EQ(form.HeightUpDown->Position(), 3);
    EXPECT_EQ(form.HeightUpDown->Max(), 24);
    const struct {
        QRadioButton* Button;
        TPrintSizeMode Mode;
        bool Width, Height;
    } cases[] = {
        {form.OriginalSizeRB, smOriginalSize, false, false},
        {form.StetchToPageRB, smStretchToPage, false, false},
        {form.SpecificWidthRB, smSpecificWidth, true, false},
        {form.SpecificHeightRB, smSpecificHeight, false, true},
        {form.SpecificWidthAndHeightRB, smSpecificWidthAndHeight, true, true},
        {form.FullPageRB, smFullPage, false, false},
    };
    // Each click must switch the mode and enable the width controls only for width modes and the
    // height controls only for height modes. The list ends on Full Page, so the form is back at
    // its default before the final check.
    for (const auto& c : cases) {
        c.Button->click();
        EXPECT_EQ(form.SelectedMode(), c.Mode) << c.Button->objectName().toStdString();
        for (QWidget* w :
             {static_cast<QWidget*>(form.WidthLbl), static_cast<QWidget*>(form.WidthFld),
              static_cast<QWidget*>(form.WidthUpDown)})
            EXPECT_EQ(w->isEnabled(), c.Width) << c.Button->objectName().toStdString();
        for (QWidget* w :
             {static_cast<QWidget*>(form.HeightLbl), static_cast<QWidget*>(form.HeightFld),
              static_cast<QWidget*>(form.HeightUpDown)})
            EXPECT_EQ(w->isEnabled(), c.Height) << c.Button->objectName().toStdString();
    }
    // No button checked at all: Full Page.
    for (QRadioButton* b : form.findChildren<QRadioButton*>()) {
        // Auto-exclusivity is turned off first, because Qt ignores setChecked(false) on the
        // checked button of an auto-exclusive group.
        b->setAutoExclusive(false);
        b->setChecked(false);
    }
    // With no button checked, SelectedMode falls back to Full Page.
    EXPECT_EQ(form.SelectedMode(), smFullPage);
}

} // namespace
