/*
 * Tests LoadWithPictureLoader on GIF files that ImageMagick's /usr/bin/convert writes into a
 * temporary folder, and skips every test where that program is absent. Load wraps a byte vector in
 * a read-only memory stream. LoadError turns an EInvalidGraphic into its message text. The cases
 * check pixel colours, reading from the stream's current position, transparency drawn as white,
 * animated frames expanded to full size with their delays, the progress percentages, the refusal
 * messages, and that every truncated file either loads or raises.
 */
#include "viewer/FallbackLoader.h"

#include "imaging/Exceptions.h"
#include "imaging/Stream.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Colours are written as 0xRRGGBB, the layout that GetPixel results are compared against below.
constexpr TColor kRed = 0xFF0000, kLime = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF,
                 kBlack = 0x000000, kYellow = 0xFFFF00;

using TBytes = std::vector<uint8_t>;

// GIF files written by ImageMagick in a private folder.
class FallbackLoader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_Dir.isValid());
        // Opening the file only tests that it exists. The handle is closed at once.
        if (std::FILE* f = std::fopen("/usr/bin/convert", "rb"))
            std::fclose(f);
        else
            GTEST_SKIP() << "ImageMagick is not installed";
    }

    // The file that `/usr/bin/convert Arguments out.gif` writes.
    TBytes Convert(const std::string& Arguments) {
        // Every call writes the same file name, so each conversion overwrites the previous one.
        const std::string path = m_Dir.path().toStdString() + "/out.gif";
        // Only the output path is quoted. Arguments go to the shell as they are, which is why the
        // option strings escape their parentheses.
        const std::string command = "/usr/bin/convert " + Arguments + " '" + path + "'";
        // EXPECT rather than ASSERT lets the test continue, and it then reads whatever file
        // exists, possibly an empty one.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream file(path, std::ios::binary);
        return TBytes(std::istreambuf_iterator<char>(file), {});
    }

    QTemporaryDir m_Dir;
};

// The stream reads Data in place, so Data must outlive the call. The sender is always nullptr
// here.
std::unique_ptr<TDibGraphic> Load(const TBytes& Data, const std::string& FileName,
                                  const TLumivorProgressEvent& OnProgress = {}) {
    TReadOnlyMemoryStream stream(Data.data(), int64_t(Data.size()));
    return LoadWithPictureLoader(stream, FileName, nullptr, OnProgress);
}

// The EInvalidGraphic text that loading Data raises, or "no error".
std::string LoadError(const TBytes& Data, const std::string& FileName) {
    // Only EInvalidGraphic is caught. Any other exception escapes and fails the test.
    try {
        Load(Data, FileName);
    } catch (const EInvalidGraphic& e) {
        return e.Message();
    }
    return "no error";
}

// ASSERT inside the loop stops at the first wrong pixel, so a bad frame reports one failure, not
// one per pixel.
void ExpectFilled(const TDibGraphic& G, TColor Colour, const char* What) {
    for (int y = 0; y < G.Height(); ++y)
        for (int x = 0; x < G.Width(); ++x)
            ASSERT_EQ(G.GetPixel(x, y), Colour) << What << " at " << x << "," << y;
}

// Rows (red lime blue) and (white black yellow), one pixel each.
const char* const kSixColours = "-size 1x1 \\( xc:red xc:lime xc:blue +append \\) "
                                "\\( xc:white xc:black xc:yellow +append \\) -append";

TEST_F(FallbackLoader, SingleGifKeepsEveryPixelWhateverTheName) {
    const TBytes gif = Convert(kSixColours);
    // The extension is only a hint: a wrong one, an unknown one or none at all still
    // finds the GIF plugin by content.
    for (const char* name : {"picture.gif", "PICTURE.GIF", "picture.png", "picture.xyz", "pic"}) {
        SCOPED_TRACE(name);
        const auto g = Load(gif, name);
        ASSERT_EQ(g->Width(), 3);
        ASSERT_EQ(g->Height(), 2);
        // A single picture reports 0 frames. An animation reports its frame count, as in the test
        // below.
        EXPECT_EQ(g->FrameCount(), 0);
        const TColor expected[2][3] = {{kRed, kLime, kBlue}, {kWhite, kBlack, kYellow}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(g->GetPixel(x, y), expected[y][x]) << x << "," << y;
    }
}

TEST_F(FallbackLoader, ReadsTheRestOfTheStreamFromItsPosition) {
    TBytes data = {'j', 'u', 'n', 'k'};
    const TBytes gif = Convert(kSixColours);
    data.insert(data.end(), gif.begin(), gif.end());
    TReadOnlyMemoryStream stream(data.data(), int64_t(data.size()));
    // The load must start at byte 4, after the junk, and leave the position at the end of the
    // data.
    stream.SetPosition(4);
    const auto g = LoadWithPictureLoader(stream, "a.gif", nullptr, {});
    EXPECT_EQ(g->GetPixel(2, 1), kYellow);
    EXPECT_EQ(stream.Position(), int64_t(data.size()));
}

TEST_F(FallbackLoader, TransparentPixelsAreDrawnOverWhite) {
    const auto g = Load(Convert("-size 1x1 xc:none xc:black xc:red +append"), "t.gif");
    EXPECT_EQ(g->GetPixel(0, 0), kWhite);
    EXPECT_EQ(g->GetPixel(1, 0), kBlack);
    EXPECT_EQ(g->GetPixel(2, 0), kRed);
}

TEST_F(FallbackLoader, AnimatedGifBecomesWholeFramesShowingTheFirst) {
    // Frame 2 paints a blue 2 x 2 square over frame 1 and is stored as that square
    // alone (-layers Optimize); frame 3 has no delay.
    const TBytes gif = Convert("-size 8x6 -delay 20 xc:red "
                               "-delay 50 \\( xc:red -fill blue -draw 'rectangle 0,0 1,1' \\) "
                               "-delay 0 xc:lime -layers Optimize");
    const auto g = Load(gif, "anim.gif");
    ASSERT_EQ(g->FrameCount(), 3);
    EXPECT_EQ(g->CurrentFrame(), 1);
    // ImageMagick delays are in hundredths of a second, so -delay 20 arrives as 200. The zero
    // delay of frame 3 comes back as 100, per the delays table below.
    EXPECT_EQ(g->FrameDelay, 200);
    ASSERT_EQ(g->Width(), 8);
    ASSERT_EQ(g->Height(), 6);
    ExpectFilled(*g, kRed, "shown");

    const int delays[] = {200, 500, 100};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const TDibGraphic& frame = *g->GetFrame(n);
        EXPECT_EQ(frame.Width(), 8);
        EXPECT_EQ(frame.Height(), 6);
        EXPECT_EQ(frame.FrameDelay, delays[n - 1]);
    }
    ExpectFilled(*g->GetFrame(1), kRed, "frame 1");
    ExpectFilled(*g->GetFrame(3), kLime, "frame 3");
    // Frame 2 is stored as the 2 x 2 square alone. Expecting red everywhere else shows that it was
    // drawn over frame 1 to form a whole frame.
    const TDibGraphic& second = *g->GetFrame(2);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(second.GetPixel(x, y), x < 2 && y < 2 ? kBlue : kRed) << x << "," << y;

    g->SetCurrentFrame(2);
    EXPECT_EQ(g->FrameDelay, 500) << "each frame carries its own delay";
}

TEST_F(FallbackLoader, ReportsProgressAtEachStage) {
    std::vector<int> seen;
    TObject sender;
    const TLumivorProgressEvent record = [&](TObject* Sender, uint8_t Percent) {
        EXPECT_EQ(Sender, &sender);
        seen.push_back(Percent);
    };
    const TBytes gif = Convert("-size 4x4 xc:red");
    TReadOnlyMemoryStream stream(gif.data(), int64_t(gif.size()));
    LoadWithPictureLoader(stream, "a.gif", &sender, record);
    // A good load passes 0, 25, 90 and 100, in that order, to the handler with the given sender.
    EXPECT_EQ(seen, (std::vector<int>{0, 25, 90, 100}));

    seen.clear();
    const TBytes text = {'h', 'e', 'l', 'l', 'o'};
    TReadOnlyMemoryStream bad(text.data(), int64_t(text.size()));
    EXPECT_THROW(LoadWithPictureLoader(bad, "a.xyz", &sender, record), EInvalidGraphic);
    EXPECT_EQ(seen, (std::vector<int>{0, 25})) << "a failed load stops where it failed";
}

TEST_F(FallbackLoader, RefusesWhatNoPluginCanRead) {
    // Cut inside the colour table: the plugin finds no picture. (Cut inside the pixel
    // data, it returns what it decoded so far.)
    const TBytes gif = Convert("-size 8x6 xc:red xc:lime +append");
    const TBytes truncated(gif.begin(), gif.begin() + 16);

    // A GIF that claims 65535 x 65535 pixels in a few bytes: refused before the plugin
    // allocates anything.
    const TBytes huge = {'G',  'I',  'F',  '8',  '9',  'a',  0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0,
                         0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0x2C, 0,    0,    0,    0,
                         0xFF, 0xFF, 0xFF, 0xFF, 0,    2,    2,    0x44, 0x01, 0,    0x3B};
    const struct {
        TBytes Data;
        const char* Name;
        const char* Error;
    } cases[] = {
        {{'h', 'e', 'l', 'l', 'o'}, "notes.xyz", "Unknown picture file extension (.xyz)"},
        {{}, "empty.webp", "Unknown picture file extension (.webp)"},
        {{'h', 'i'}, "no-extension", "Unknown picture file extension ()"},
        {truncated, "cut.gif", "Unable to read image data"},
        {huge, "huge.gif", "Picture is too large (65535 x 65535 pixels)"},
    };
    // Messages must match exactly, including the extension in parentheses and the pixel sizes.
    for (const auto& c : cases)
        EXPECT_EQ(LoadError(c.Data, c.Name), c.Error) << c.Name;
}

TEST_F(FallbackLoader, EveryTruncationOfAnAnimatedGifLoadsOrRaises) {
    const TBytes gif = Convert("-size 6x4 -delay 10 xc:red xc:lime \\( xc:blue -fill red "
                               "-draw 'point 1,1' \\) -layers Optimize");
    // Sizes run from 0 (an empty input) up to one byte short of the whole file.
    for (size_t size = 0; size < gif.size(); ++size) {
        const TBytes prefix(gif.begin(), gif.begin() + ptrdiff_t(size));
        try {
            const auto g = Load(prefix, "cut.gif");
            // A prefix that loads must yield a non-empty graphic. Any other outcome must be an
            // EInvalidGraphic.
            EXPECT_FALSE(g->IsEmpty()) << size;
        } catch (const EInvalidGraphic&) {
        }
    }
}

} // namespace
