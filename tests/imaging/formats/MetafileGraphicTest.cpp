#include "FormatTestSupport.h"

#include "imaging/Exceptions.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/MetafileGraphic.h"

#include <QGuiApplication>

#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace fmttest;

namespace {

void Put16(std::vector<uint8_t>& B, int V) {
    B.push_back(uint8_t(V));
    B.push_back(uint8_t(unsigned(V) >> 8));
}
void Put32(std::vector<uint8_t>& B, uint32_t V) {
    for (int i = 0; i < 4; ++i)
        B.push_back(uint8_t(V >> (8 * i)));
}

// A Windows metafile record: function and 16-bit parameters.
void Record(std::vector<uint8_t>& B, int Function, const std::vector<int>& Words) {
    Put32(B, uint32_t(3 + Words.size()));
    Put16(B, Function);
    for (int w : Words)
        Put16(B, w);
}

// A placeable metafile: bounding box 0, 0, Right, Bottom in Inch units per inch.
std::vector<uint8_t> Placeable(int Right, int Bottom, int Inch, const std::vector<uint8_t>& Records,
                               bool WithKey = true) {
    std::vector<uint8_t> b;
    if (WithKey) {
        Put32(b, 0x9AC6CDD7);
        for (int v : {0, 0, 0, Right, Bottom, Inch})
            Put16(b, v);
        Put32(b, 0);
        Put16(b, 0); // checksum, not checked
    }
    for (int v : {1, 9, 0x300})
        Put16(b, v);
    Put32(b, uint32_t(9 + Records.size() / 2 + 3));
    Put16(b, 4);
    Put32(b, 16);
    Put16(b, 0);
    b.insert(b.end(), Records.begin(), Records.end());
    Record(b, 0, {});
    return b;
}

std::unique_ptr<TMetaFileGraphic> Load(const std::vector<uint8_t>& Data, TColor Back = 0xFFFFFF) {
    auto g = std::make_unique<TMetaFileGraphic>();
    g->BackgroundColor = Back;
    TReadOnlyMemoryStream s(Data.data(), int64_t(Data.size()));
    g->LoadFromStream(s);
    return g;
}

TEST(MetafileGraphic, EnhancedMetafileRecordsTheImageExactly) {
    for (TImageFormat f : {ifBlackWhite, ifGray16, ifColor256, ifTrueColor}) {
        SCOPED_TRACE(int(f));
        TMetaFileGraphic g;
        Paint(g, f, 37, 19);
        const std::vector<uint8_t> b = SaveToBytes(g);
        EXPECT_EQ(b[0], 1);
        EXPECT_EQ(std::string(b.begin() + 41, b.begin() + 44), "EMF");
        EXPECT_EQ(size_t(b[48] | (b[49] << 8) | (b[50] << 16)), b.size()); // nBytes
        const auto back = Load(b);
        ASSERT_EQ(back->Width(), 37);
        ASSERT_EQ(back->Height(), 19);
        EXPECT_EQ(back->ImageFormat(), ifTrueColor);
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(back->GetPixel(x, y), g.GetPixel(x, y)) << x << "," << y;
    }
}

// Red rectangle over the top-left quarter, a 2 x 1 bitmap stretched over the
// bottom-right quarter, on a bounding box of 1440 x 720 twips (96 x 48 pixels).
std::vector<uint8_t> DrawingRecords() {
    std::vector<uint8_t> r;
    Record(r, 0x020B, {0, 0});          // window origin y, x
    Record(r, 0x020C, {720, 1440});     // window extent y, x
    Record(r, 0x02FC, {0, 0xFF, 0, 0}); // solid brush, red -> slot 0
    Record(r, 0x012D, {0});
    Record(r, 0x02FA, {5, 0, 0, 0, 0}); // null pen -> slot 1
    Record(r, 0x012D, {1});
    Record(r, 0x041B, {360, 720, 0, 0}); // rectangle bottom, right, top, left
    // STRETCHDIB: rop, usage, source h, w, y, x, destination h, w, y, x, then a DIB.
    std::vector<int> words = {0x0020, 0x00CC, 0, 1, 2, 0, 0, 360, 720, 360, 720};
    std::vector<uint8_t> dib;
    Put32(dib, 40);
    Put32(dib, 2);
    Put32(dib, 1);
    Put16(dib, 1);
    Put16(dib, 24);
    for (int i = 0; i < 6; ++i)
        Put32(dib, 0);
    dib.insert(dib.end(), {0xFF, 0, 0, 0, 0xFF, 0, 0, 0}); // blue, green, row padding
    for (size_t i = 0; i < dib.size(); i += 2)
        words.push_back(dib[i] | (dib[i + 1] << 8));
    Record(r, 0x0F43, words);
    return r;
}

TEST(MetafileGraphic, PlaceableMetafilesPlayTheirRecords) {
    const auto g = Load(Placeable(1440, 720, 1440, DrawingRecords()), 0x808080);
    ASSERT_EQ(g->Width(), 96);
    ASSERT_EQ(g->Height(), 48);
    EXPECT_EQ(g->GetPixel(10, 10), 0xFF0000u);
    EXPECT_EQ(g->GetPixel(46, 22), 0xFF0000u);
    EXPECT_EQ(g->GetPixel(70, 10), 0x808080u); // the background
    EXPECT_EQ(g->GetPixel(10, 40), 0x808080u);
    EXPECT_EQ(g->GetPixel(55, 40), 0x0000FFu); // the bitmap's left pixel
    EXPECT_EQ(g->GetPixel(90, 40), 0x00FF00u); // and its right one
}

TEST(MetafileGraphic, WithoutThePlaceableHeaderTheWindowExtentIsTheSize) {
    std::vector<uint8_t> r;
    Record(r, 0x020C, {20, 40});
    Record(r, 0x02FC, {0, 0, 0xFF, 0}); // blue (0x00BBGGRR) brush
    Record(r, 0x012D, {0});
    Record(r, 0x041B, {10, 20, 0, 0});
    const auto g = Load(Placeable(0, 0, 0, r, false));
    ASSERT_EQ(g->Width(), 40);
    ASSERT_EQ(g->Height(), 20);
    EXPECT_EQ(g->GetPixel(5, 5), 0x0000FFu);
    EXPECT_EQ(g->GetPixel(30, 15), 0xFFFFFFu);
}

TEST(MetafileGraphic, EnhancedDrawingRecords) {
    // 20 x 10 pixels; a green brush and the stock null pen; a rectangle over the left
    // half; a red line along the bottom row from a moved position.
    std::vector<uint8_t> b;
    auto emr = [&](uint32_t Type, const std::vector<uint32_t>& Values) {
        Put32(b, Type);
        Put32(b, uint32_t(8 + 4 * Values.size()));
        for (uint32_t v : Values)
            Put32(b, v);
    };
    emr(1, {0, 0, 19, 9, 0,    0,    529, 265, 0x464D4520, 0x10000, 0, 0,
            1, 0, 0,  0, 1920, 1920, 508, 508, 0,          0,       0});
    emr(39, {1, 0, 0x00FF00, 0}); // brush 1: solid green
    emr(37, {1});
    emr(37, {0x80000008});           // NULL_PEN
    emr(43, {0, 0, 10, 10});         // rectangle
    emr(38, {2, 0, 1, 0, 0x0000FF}); // pen 2: solid red
    emr(37, {2});
    emr(27, {0, 9});  // move to
    emr(54, {19, 9}); // line to
    emr(14, {0, 16, 20});
    const auto g = Load(b, 0x000000);
    ASSERT_EQ(g->Width(), 20);
    ASSERT_EQ(g->Height(), 10);
    EXPECT_EQ(g->GetPixel(4, 4), 0x00FF00u);
    EXPECT_EQ(g->GetPixel(15, 4), 0x000000u);
    EXPECT_EQ(g->GetPixel(15, 9), 0xFF0000u);
}

TEST(MetafileGraphic, DamagedFilesAreNotValid) {
    TMetaFileGraphic good;
    Paint(good, ifTrueColor, 4, 4);
    std::vector<uint8_t> noFrame = SaveToBytes(good);
    for (size_t i = 8; i < 40; ++i)
        noFrame[i] = 0;
    noFrame[16] = noFrame[20] = 0xFF; // bounds run backwards
    noFrame[17] = noFrame[21] = 0xFF;
    noFrame[18] = noFrame[22] = 0xFF;
    noFrame[19] = noFrame[23] = 0xFF;
    const struct {
        const char* Name;
        std::vector<uint8_t> Data;
    } cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l',
                  'd', '!', '!', '!', '!', '!', '!', '!', '!', '!'}},
        {"no units per inch", Placeable(100, 100, 0, {})},
        {"huge", Placeable(32000, 32000, 1, {})},
        {"enhanced without a size", noFrame},
        {"no window extent", Placeable(0, 0, 0, {}, false)},
    };
    for (const auto& c : cases) {
        try {
            Load(c.Data);
            ADD_FAILURE() << c.Name;
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), "Metafile is not valid") << c.Name;
        }
    }
    // Records cut short end the play; the picture stays what was drawn so far.
    std::vector<uint8_t> cut = Placeable(1440, 720, 1440, DrawingRecords());
    cut.resize(cut.size() - 30);
    EXPECT_EQ(Load(cut)->GetPixel(10, 10), 0xFF0000u);
}

TEST(MetafileGraphic, BothExtensionsWriteEnhancedMetafiles) {
    RegisterProgramFormats();
    TTempFolder dir;
    TDibGraphic picture;
    Paint(picture, ifColor16, 9, 7);
    for (const char* name : {"a.wmf", "a.emf"}) {
        SCOPED_TRACE(name);
        SaveGraphicToFile(picture, dir.File(name));
        const std::vector<uint8_t> b = ReadFile(dir.File(name));
        ASSERT_GT(b.size(), 44u);
        EXPECT_EQ(std::string(b.begin() + 41, b.begin() + 44), "EMF");
        const auto back = LoadGraphicFromFile(dir.File(name));
        EXPECT_EQ(back->ClassName(), "TMetaFileGraphic");
        EXPECT_EQ(MaxChannelDifference(
                      *back,
                      [&] {
                          TRgbPicture p;
                          p.Width = 9;
                          p.Height = 7;
                          for (int y = 0; y < 7; ++y)
                              for (int x = 0; x < 9; ++x) {
                                  const TColor c = picture.GetPixel(x, y);
                                  p.Rgb.insert(p.Rgb.end(), {RedOf(c), GreenOf(c), BlueOf(c)});
                              }
                          return p;
                      }()),
                  0);
    }
}

} // namespace

namespace {

// Records that cost nothing to draw but, played without budgets, fill the object table or
// the stack of saved states: a million of them, then a blue rectangle through the slot
// the picture last frees.
TEST(MetafileGraphic, FloodsOfObjectAndStateRecordsKeepThePlayBounded) {
    constexpr int kFlood = 1000000;
    const struct {
        const char* Name;
        int Flooded;   // a record without parameters, six bytes
        int FreedSlot; // deleted before the brush is made, -1 for none
    } cases[] = {
        {"object records", 0x00F7, 7},
        {"saved states", 0x001E, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> r;
        r.reserve(kFlood * 6 + 64);
        for (int i = 0; i < kFlood; ++i)
            Record(r, c.Flooded, {});
        if (c.FreedSlot >= 0)
            Record(r, 0x01F0, {c.FreedSlot});
        else
            Record(r, 0x0127, {-1});
        Record(r, 0x02FC, {0, 0, 0xFF, 0}); // blue brush: the lowest free slot
        Record(r, 0x012D, {c.FreedSlot >= 0 ? c.FreedSlot : 0});
        Record(r, 0x041B, {360, 720, 0, 0});
        const auto g = Load(Placeable(1440, 720, 1440, r));
        EXPECT_EQ(g->GetPixel(10, 10), 0x0000FFu);
        EXPECT_EQ(g->GetPixel(70, 40), 0xFFFFFFu);
    }
}

TEST(MetafileGraphic, DeletedObjectSlotsAreTakenLowestFirst) {
    std::vector<uint8_t> r;
    Record(r, 0x02FC, {0, 0xFF, 0, 0});   // red -> slot 0
    Record(r, 0x02FC, {0, 0xFF00, 0, 0}); // green -> slot 1
    Record(r, 0x02FC, {0, 0, 0xFF, 0});   // blue -> slot 2
    Record(r, 0x01F0, {2});
    Record(r, 0x01F0, {0});
    Record(r, 0x02FC, {0, 0xFFFF, 0xFF, 0}); // white -> slot 0
    Record(r, 0x02FC, {0, 0xFFFF, 0, 0});    // yellow -> slot 2
    Record(r, 0x012D, {2});
    Record(r, 0x041B, {360, 720, 0, 0});
    Record(r, 0x012D, {1});
    Record(r, 0x041B, {720, 1440, 360, 720});
    const auto g = Load(Placeable(1440, 720, 1440, r), 0x000000);
    EXPECT_EQ(g->GetPixel(10, 10), 0xFFFF00u);
    EXPECT_EQ(g->GetPixel(70, 40), 0x00FF00u);
}

// Text needs a GUI application (offscreen here); the suite makes one for its tests only.
class MetafileText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "imaging_formats_tests";
        static char* argv[] = {name, nullptr};
        s_App = new QGuiApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete s_App;
        s_App = nullptr;
    }
    static QGuiApplication* s_App;
};
QGuiApplication* MetafileText::s_App = nullptr;

uint32_t FloatBits(float F) {
    uint32_t v;
    std::memcpy(&v, &F, 4);
    return v;
}

// An enhanced metafile of 100 x 40 pixels drawing "MMMM" at (10, 5) in a font of
// Height logical units under a world transform scaling by Scale.
std::vector<uint8_t> EnhancedText(int32_t Height, float Scale) {
    std::vector<uint8_t> b;
    auto emr = [&](uint32_t Type, const std::vector<uint32_t>& Values) {
        Put32(b, Type);
        Put32(b, uint32_t(8 + 4 * Values.size()));
        for (uint32_t v : Values)
            Put32(b, v);
    };
    emr(1, {0, 0, 99, 39, 0,    0,    2646, 1058, 0x464D4520, 0x10000, 0, 0,
            1, 0, 0,  0,  1920, 1920, 508,  508,  0,          0,       0});
    emr(35, {FloatBits(Scale), 0, 0, FloatBits(Scale), 0, 0});
    std::vector<uint32_t> font = {1, uint32_t(Height), 0, 0, 0, 400, 0, 0};
    font.resize(1 + 7 + 16 + 1, 0); // LOGFONTW: the face name (32 characters) is empty
    emr(82, font);
    emr(37, {1});
    emr(18, {1}); // transparent background
    emr(84, {0, 0, 99, 39, 1, 0, 0, 10, 5, 4, 76, 0, 0, 0, 0, 0, 0, 'M' | ('M' << 16),
             'M' | ('M' << 16)});
    emr(14, {0, 16, 20});
    return b;
}

TEST_F(MetafileText, ExtremeFontHeightsAreNotDrawn) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const struct {
        int32_t Height;
        float Scale;
        bool Drawn;
    } cases[] = {
        {-20, 1, true},   {20, 1, true},      {kMin, 1, false},
        {kMax, 1, false}, {-20, 1e6f, false}, {-2000, 0.01f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Height << " at scale " << c.Scale);
        const auto g = Load(EnhancedText(c.Height, c.Scale));
        ASSERT_EQ(g->Width(), 100);
        bool inked = false;
        for (int y = 0; y < g->Height() && !inked; ++y)
            for (int x = 0; x < g->Width() && !inked; ++x)
                inked = g->GetPixel(x, y) != 0xFFFFFFu;
        EXPECT_EQ(inked, c.Drawn);
    }
}

} // namespace
