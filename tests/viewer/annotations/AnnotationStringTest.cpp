// The annotation string: writing and reading every kind, and every reading error.
#include "imaging/DibGraphic.h"
#include "imaging/Exceptions.h"
#include "imaging/ImageFormat.h"
#include "viewer/annotations/AnnotationReader.h"
#include "viewer/annotations/AnnotationsEditor.h"
#include "viewer/annotations/ImageMark.h"
#include "viewer/annotations/LineMark.h"
#include "viewer/annotations/RectangleMark.h"
#include "viewer/annotations/StickNoteMark.h"
#include "viewer/annotations/TextMark.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// One sticky note: a mark count, kind 1, its rectangle 5 5 200 200, the visible flag, the yellow
// colour stored blue-green-red as 65535, the length-prefixed text, then font data ending in four
// style flags with only bold set.
constexpr const char* kExample = "(1)(1)(5)(5)(200)(200)(1)(65535)(2)Hi(0)(5)Arial(12)(0)(0)(0)(1)";

// Returns the exception text, or an empty string when loading succeeds; marks read before a
// failure stay in Editor.
std::string ErrorOf(TAnnotationsEditor& Editor, const std::string& Text) {
    try {
        Editor.LoadFromString(Text);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(AnnotationString, ExampleIsWrittenAndReadByteForByte) {
    TAnnotationsEditor editor;
    TStickNoteMark* note = editor.AddStickNote();
    note->SetMarkRect({5, 5, 200, 200});
    note->SetText("Hi");
    TFont font = note->Font();
    font.Bold = true;
    note->SetFont(font);
    EXPECT_EQ(editor.SaveToString(), kExample);

    TAnnotationsEditor read;
    read.LoadFromString(kExample);
    ASSERT_EQ(read.Count(), 1);
    auto* back = dynamic_cast<TStickNoteMark*>(read.Marks(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->MarkRect(), (TRect{5, 5, 200, 200}));
    EXPECT_EQ(back->MarkColor(), 0xFFFF00u);
    EXPECT_EQ(back->Text(), "Hi");
    EXPECT_EQ(back->Font().Name, "Arial");
    EXPECT_TRUE(back->Font().Bold);
    EXPECT_FALSE(back->Font().Italic);
    EXPECT_EQ(read.SaveToString(), kExample);
}

TEST(AnnotationString, EveryKindRoundTripsWithBracketsAndSystemColours) {
    TAnnotationsEditor editor;
    TStickNoteMark* note = editor.AddStickNote();
    note->SetMarkRect({1, 2, 30, 40});
    note->SetText("a (b) ) ((");
    TFont font = note->Font();
    font.Name = "Odd (Font))";
    font.Color = 0xFF000008; // a system colour: negative when stored
    font.Italic = font.Underline = font.StrikeOut = true;
    note->SetFont(font);
    TRectangleMark* rect = editor.AddRectangle();
    rect->SetMarkRect({3, 4, 50, 60});
    rect->SetFilled(false);
    rect->SetHighlight(false);
    rect->SetPenWidth(7);
    rect->SetMarkVisible(false);
    TLineMark* line = editor.AddLine();
    line->SetMarkRect({0, 0, 9, 9});
    line->SetLineDirection(3);
    line->SetMarkColor(0x123456);
    TTextMark* text = editor.AddText();
    text->SetMarkRect({10, 10, 20, 20});
    text->SetText("line 1\r\nline (2)");
    editor.AddImage()->SetMarkRect({5, 6, 7, 8});

    const std::string saved = editor.SaveToString();
    // 0xFF000008 is stored as a signed 32-bit value, -16777208, with its bits unchanged, unlike
    // ordinary colours, whose bytes are swapped.
    EXPECT_NE(saved.find("(-16777208)"), std::string::npos) << saved;
    // The 11 before the font name is its length, so the brackets inside "Odd (Font))" cannot end
    // the field.
    EXPECT_NE(saved.find("(-16777208)(11)Odd (Font))"), std::string::npos) << saved;
    // An image mark without a picture: kind, header, transparent flag, no picture.
    EXPECT_EQ(saved.substr(saved.rfind("(5)(5)")), "(5)(5)(6)(7)(8)(1)(0)(0)(0)");
    // Colours are stored blue-green-red.
    EXPECT_NE(saved.find("(3)(0)(0)(9)(9)(1)(" + std::to_string(0x563412) + ")"),
              std::string::npos);

    TAnnotationsEditor read;
    read.LoadFromString(saved);
    ASSERT_EQ(read.Count(), 5);
    auto* n = dynamic_cast<TStickNoteMark*>(read.Marks(0));
    EXPECT_EQ(n->Text(), "a (b) ) ((");
    EXPECT_EQ(n->Font().Name, "Odd (Font))");
    EXPECT_EQ(n->Font().Color, 0xFF000008u);
    EXPECT_TRUE(n->Font().Italic && n->Font().Underline && n->Font().StrikeOut);
    EXPECT_FALSE(read.Marks(1)->MarkVisible());
    EXPECT_EQ(dynamic_cast<TRectangleMark*>(read.Marks(1))->PenWidth(), 7);
    EXPECT_EQ(dynamic_cast<TLineMark*>(read.Marks(2))->LineDirection(), 3);
    EXPECT_EQ(dynamic_cast<TTextMark*>(read.Marks(3))->Text(), "line 1\r\nline (2)");
    EXPECT_EQ(read.SaveToString(), saved);
}

// Makes a 5x3 DIB: a black and white checkerboard, or red x*40 (at most 160), green y*60 (at most
// 120) and blue 200.
std::vector<uint8_t> PictureOf(int W, int H, TImageFormat Format) {
    TDibGraphic picture;
    picture.NewImage(W, H, Format, nullptr, 96, 96);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            picture.SetPixel(x, y,
                             Format == ifBlackWhite ? ((x + y) % 2 ? 0xFFFFFF : 0)
                                                    : RGBToColor(x * 40, y * 60, 200));
    return picture.SaveToDib();
}

TEST(AnnotationString, ImageMarkPictureTravelsAsPlainTextAnymap) {
    for (TImageFormat format : {ifBlackWhite, ifGray256, ifTrueColor}) {
        TAnnotationsEditor editor;
        TImageMark* mark = editor.AddImage();
        mark->SetMarkRect({0, 0, 10, 10});
        mark->SetTransparent(true);
        mark->SetPicture(PictureOf(5, 3, format));
        const std::string saved = editor.SaveToString();
        // The picture is written as a text anymap, so the string holds no NUL bytes.
        EXPECT_EQ(saved.find('\0'), std::string::npos);
        const char* magic = format == ifBlackWhite ? "P1" : format == ifGray256 ? "P2" : "P3";
        ASSERT_NE(saved.find(magic), std::string::npos) << saved;
        // The file's size is written, then the file as a string: the length twice.
        const size_t at = saved.find(magic);
        // Searching back from two characters before the magic finds the bracket that opens the
        // length written right before the file; with "(17)(17)P1", n is "(17)", and the same text
        // must stand just before it.
        const size_t open = saved.rfind('(', at - 2);
        const std::string n = saved.substr(open, at - open);
        EXPECT_EQ(saved.substr(open - n.size(), n.size()), n);

        TAnnotationsEditor read;
        read.LoadFromString(saved);
        auto* back = dynamic_cast<TImageMark*>(read.Marks(0));
        ASSERT_TRUE(back->HasPicture());
        EXPECT_TRUE(back->Transparent());
        const QImage a = mark->CreateBitmap().Image, b = back->CreateBitmap().Image;
        EXPECT_EQ(a, b) << magic;
        EXPECT_EQ(read.SaveToString(), saved);
    }
}

TEST(AnnotationString, ReadingErrorsKeepTheWholeMarksReadBefore) {
    const std::string rect = "(2)(1)(1)(9)(9)(1)(0)(1)(1)(4)";
    struct TCase {
        std::string Text;
        std::string Error;
        int MarksLeft;
    } cases[] = {
        {"(", "Invalid position in ReadInteger", 0},
        {"(12", "Invalid position in ReadInteger", 0},
        {"x", "( expected in ReadInteger", 0},
        {"()", "'' is not a valid integer value", 0},
        {"(1x)", "'1x' is not a valid integer value", 0},
        {"(99999999999)", "'99999999999' is not a valid integer value", 0},
        {"(2)" + rect, "Invalid position in ReadInteger", 1},
        {"(4)" + rect + "(9)" + rect + "(2)(1)", "Invalid position in ReadInteger", 2},
        {"(2)" + rect + "(1)(1)(1)(9)(9)(1)(0)(-5)abc", "Invalid length in ReadString", 1},
        {"(2)" + rect + "(4)(1)(1)(9)(9)(1)(0)(2)ab(0)(2147483647)Ar",
         "Invalid position in ReadInteger", 1},
        // A picture shorter than announced, and one that is no anymap file.
        {"(2)" + rect + "(5)(0)(0)(9)(9)(1)(0)(0)(1)(20)(20)P3\n2 1\n255\n0 0 0\n",
         "Not a valid PPM file", 1},
        {"(2)" + rect + "(5)(0)(0)(9)(9)(1)(0)(0)(1)(8)(30)P3\n2 1\n255\n0 0 0 9 9 9 ",
         "Not a valid PPM file", 1},
        {"(2)" + rect + "(5)(0)(0)(9)(9)(1)(0)(0)(1)(5)(5)hello", "Not a valid PPM file", 1},
    };
    // Each case uses a fresh editor: in the "(4)" case a rectangle is read, kind 9 adds nothing, a
    // second rectangle is read, and the fourth mark runs out of text, leaving two marks.
    for (const TCase& c : cases) {
        TAnnotationsEditor editor;
        EXPECT_EQ(ErrorOf(editor, c.Text), c.Error) << c.Text;
        EXPECT_EQ(editor.Count(), c.MarksLeft) << c.Text;
    }
    TAnnotationsEditor editor;
    // An empty string is no error: no marks, and it saves back as an empty string.
    EXPECT_EQ(ErrorOf(editor, ""), "");
    EXPECT_EQ(editor.Count(), 0);
    EXPECT_EQ(editor.SaveToString(), "");
    // Unknown kinds add nothing and read nothing more.
    EXPECT_EQ(ErrorOf(editor, "(2)(7)" + rect), "");
    EXPECT_EQ(editor.Count(), 1);
}

TEST(AnnotationString, IntegerConversion) {
    // The whole 32-bit range is accepted, along with a leading plus; values past it, a bare sign,
    // spaces, hex and a doubled sign all throw.
    EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
    EXPECT_EQ(StrToInt("2147483647"), INT32_MAX);
    EXPECT_EQ(StrToInt("+7"), 7);
    for (const char* bad : {"2147483648", "-", " 1", "1 ", "0x10", "--1"})
        EXPECT_THROW(StrToInt(bad), Exception) << bad;
}

TEST(MarkPlacing, ClampsScalesAndFollowsTheScrollBars) {
    TAnnotationsEditor editor;
    QScrollBar horz(Qt::Horizontal), vert(Qt::Vertical);
    horz.setRange(0, 100);
    horz.setValue(30);
    editor.SetScrollBars(&horz, &vert);
    editor.SetDisplayRect({0, 0, 100, 100});
    editor.SetZoom(200);
    TRectangleMark* mark = editor.AddRectangle();
    mark->SetMarkRect({-10, -10, 50, 50});
    EXPECT_EQ(mark->MarkRect(), (TRect{0, 0, 50, 50}));
    // The rectangle is clamped to 0..50, scaled by 2 to 0..100, and moved left by the horizontal
    // scroll value 30; the vertical bar stays at 0.
    EXPECT_EQ(mark->Bounds(), (TRect{-30, 0, 70, 100}));

    struct TCase {
        TRect In, Out;
    } cases[] = {
        {{-2000000000, -5, 2000000000, 2147483647}, {0, 0, 100, 100}},
        {{500, 500, 600, 600}, {100, 100, 100, 100}},
        {{80, 90, 20, 10}, {20, 10, 80, 90}}, // inverted: put the right way round
    };
    for (const TCase& c : cases) {
        // Marks are clamped to the 0..100 display rect and inverted corners are swapped; even the
        // empty rect of the second case renders without throwing.
        mark->SetMarkRect(c.In);
        EXPECT_EQ(mark->MarkRect(), c.Out);
        EXPECT_NO_THROW(mark->CreateBitmap());
    }
    // Halves go to the even neighbour: 5 * 0.5 = 2.5 -> 2, 7 * 0.5 = 3.5 -> 4.
    EXPECT_EQ(TGenericMark::ScaleRect({5, 7, 9, 11}, 50), (TRect{2, 4, 4, 6}));
    // Without image bounds nothing is clamped; a mark too large to render refuses to.
    editor.SetDisplayRect({});
    TRectangleMark* huge = editor.AddRectangle();
    huge->SetMarkRect({-2000000000, 0, 2000000000, 10});
    // At 200% the width of about 4e9 pixels cannot be rendered, so CreateBitmap throws.
    EXPECT_THROW(huge->CreateBitmap(), ELumivorError);
}

TEST(MarkPlacing, OnlyAnEditorOwnsMarks) {
    TObject notAnEditor;
    try {
        // A mark whose parent is not an editor refuses to be built and throws "Invalid Parent for
        // Mark".
        TRectangleMark mark(&notAnEditor);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid Parent for Mark");
    }
}

} // namespace
