/*
 * Checks the DCX container end to end: the page table a new file starts with, appending pages one
 * at a time, reading single pages or all of them, rejecting damaged tables, the table's page
 * limit, and agreement with ImageMagick. Pages are built with Paint and compared with Difference
 * from FormatTestSupport. Each file starts with a 32-bit signature and then 1024 little-endian
 * page offsets ending at byte 4100, and the PCX data follows. The tests read and patch these words
 * through Get32 and Put32.
 */
#include "FormatTestSupport.h"

#include "imaging/formats/DcxGraphic.h"
#include "imaging/formats/GraphicRegistry.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fmttest;

namespace {

// Reads a little-endian 32-bit word. The top byte is widened before its shift so that it cannot
// land in the sign bit of an int.
uint32_t Get32(const std::vector<uint8_t>& B, size_t At) {
    return B[At] | (B[At + 1] << 8) | (B[At + 2] << 16) | (uint32_t(B[At + 3]) << 24);
}
// Writes V little-endian into four bytes that must already exist at At.
void Put32(std::vector<uint8_t>& B, size_t At, uint32_t V) {
    for (int i = 0; i < 4; ++i)
        B[At + size_t(i)] = uint8_t(V >> (8 * i));
}

// Returns the message of the EDcxError that Action throws, or "no error". Any other exception
// passes through to the test.
std::string DcxError(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EDcxError& e) {
        return e.Message();
    }
    return "no error";
}

// Pages of distinct sizes and formats, appended one by one.
TMemoryStream* ThreePages(TMemoryStream& S) {
    // The sizes grow with i, so page 1 is 5x3, page 2 is 6x4 and page 3 is 7x5.
    // AppendedPagesReadBackInOrder rebuilds them with the same formula.
    const TImageFormat formats[] = {ifBlackWhite, ifColor256, ifTrueColor};
    for (int i = 0; i < 3; ++i) {
        TDcxGraphic page;
        Paint(page, formats[i], 5 + i, 3 + i);
        page.AppendToStream(S);
    }
    return &S;
}

TEST(DcxGraphic, NewFileHasTheFullTableAndOnePage) {
    TDcxGraphic g;
    Paint(g, ifColor16, 7, 4);
    const std::vector<uint8_t> b = SaveToBytes(g);
    EXPECT_EQ(Get32(b, 0), 987654321u);
    // The first slot holds 4100, which is 4 signature bytes plus 1024 slots of 4 bytes: the offset
    // just past the table, where the first page begins.
    EXPECT_EQ(Get32(b, 4), 4100u);
    for (size_t at = 8; at < 4100; at += 4)
        ASSERT_EQ(Get32(b, at), 0u) << at;
    EXPECT_EQ(b[4100], 10); // the PCX file follows the table
    TReadOnlyMemoryStream s(b.data(), int64_t(b.size()));
    // GetImageCount reads the stream from its current position, so each fresh stream starts at 0.
    EXPECT_EQ(TDcxGraphic().GetImageCount(s), 1);
}

TEST(DcxGraphic, AppendedPagesReadBackInOrder) {
    TMemoryStream s;
    ThreePages(s);
    const std::vector<uint8_t> b = Bytes(s);
    EXPECT_EQ(Get32(b, 4), 4100u);
    // Each later page starts after the one before it, and a zero slot ends the list.
    EXPECT_GT(Get32(b, 8), 4100u);
    EXPECT_GT(Get32(b, 12), Get32(b, 8));
    EXPECT_EQ(Get32(b, 16), 0u);
    // GetImageCount moved the position, so it is reset before every read.
    s.SetPosition(0);
    EXPECT_EQ(TDcxGraphic().GetImageCount(s), 3);
    const TImageFormat formats[] = {ifBlackWhite, ifColor256, ifTrueColor};
    for (int page = 1; page <= 3; ++page) {
        TDcxGraphic expected;
        // With page = 1 this gives 5x3, the first size ThreePages wrote.
        Paint(expected, formats[page - 1], 4 + page, 2 + page);
        TDcxGraphic loaded;
        s.SetPosition(0);
        loaded.LoadImage(s, page); // the last page runs to the end of the file
        EXPECT_EQ(Difference(expected, loaded), "") << page;
    }
    // Every page into Frames.
    TDcxGraphic all;
    // With LoadAllImages set, every page becomes a frame instead of only the first.
    all.LoadAllImages = true;
    s.SetPosition(0);
    all.LoadFromStream(s);
    EXPECT_EQ(all.FrameCount(), 3);
}

TEST(DcxGraphic, DamagedTablesAreNotValid) {
    TMemoryStream s;
    ThreePages(s);
    const std::vector<uint8_t> valid = Bytes(s);
    // The lambdas take B by value, so each case damages its own copy, and the stream reads that
    // copy while it is alive.
    auto count = [](std::vector<uint8_t> B) {
        return DcxError([&] {
            TReadOnlyMemoryStream m(B.data(), int64_t(B.size()));
            TDcxGraphic().GetImageCount(m);
        });
    };
    auto load = [](std::vector<uint8_t> B, int Page) {
        return DcxError([&] {
            TReadOnlyMemoryStream m(B.data(), int64_t(B.size()));
            TDcxGraphic().LoadImage(m, Page);
        });
    };
    const std::string notValid = "The DCX file header is not valid";
    std::vector<uint8_t> badSignature = valid;
    badSignature[0] ^= 1;
    EXPECT_EQ(count(badSignature), notValid);
    EXPECT_EQ(load(badSignature, 1), notValid);
    // 14 bytes are too few to hold the table.
    EXPECT_EQ(count(std::vector<uint8_t>(valid.begin(), valid.begin() + 14)), notValid);
    EXPECT_EQ(load(valid, 4), notValid);
    // Pages are counted from 1, so page 0 is refused just like page 4 of three.
    EXPECT_EQ(load(valid, 0), notValid);
    std::vector<uint8_t> twoPages = valid;
    // Zeroing the third slot ends the list after two pages, so page 3 no longer exists.
    Put32(twoPages, 12, 0);
    EXPECT_EQ(load(twoPages, 3), notValid);
    std::vector<uint8_t> beyond = valid;
    Put32(beyond, 12, uint32_t(valid.size() + 10));
    EXPECT_EQ(load(beyond, 3), notValid);
    // Page 2 fails as well, because it ends where page 3 begins and that point is now past the end
    // of the data.
    EXPECT_EQ(load(beyond, 2), notValid);
    std::vector<uint8_t> backwards = valid;
    // 4000 lies inside the table and before page 1's start, so page 1 would end before it begins.
    Put32(backwards, 8, 4000);
    EXPECT_EQ(load(backwards, 1), notValid);
}

TEST(DcxGraphic, TheTableHoldsAtMost1023Pages) {
    // A table with 1022 pages (all pointing at the same PCX file) takes one more;
    // then the 1024th page finds it full.
    TDcxGraphic page;
    Paint(page, ifBlackWhite, 3, 2);
    std::vector<uint8_t> b = SaveToBytes(page);
    // Slots 1 to 1021 all point at the one PCX file at 4100. Together with slot 0 that makes 1022
    // pages, and the append puts the 1023rd in slot 1022.
    for (size_t i = 1; i < 1022; ++i)
        Put32(b, 4 + 4 * i, 4100);
    TMemoryStream s;
    s.WriteBuffer(b.data(), int64_t(b.size()));
    page.AppendToStream(s);
    s.SetPosition(0);
    EXPECT_EQ(page.GetImageCount(s), 1023);
    const std::vector<uint8_t> before = Bytes(s);
    // The last slot is not given to a page, so the 1024th append fails and, as checked next,
    // writes nothing.
    EXPECT_EQ(DcxError([&] { page.AppendToStream(s); }), "The DCX file header is full");
    EXPECT_EQ(Bytes(s), before);
    TDcxGraphic last;
    s.SetPosition(0);
    last.LoadImage(s, 1023);
    EXPECT_EQ(Difference(page, last), "");
}

TEST(DcxGraphic, AppendRefusesOtherFilesAndStartsEmptyOnes) {
    TDcxGraphic page;
    Paint(page, ifTrueColor, 4, 4);
    TMemoryStream empty;
    // Appending to an empty stream writes a new table holding this page.
    page.AppendToStream(empty);
    empty.SetPosition(0);
    EXPECT_EQ(page.GetImageCount(empty), 1);

    TMemoryStream other;
    other.WriteBuffer("not a dcx file at all", 21);
    EXPECT_EQ(DcxError([&] { page.AppendToStream(other); }), "The DCX file header is not valid");
    std::vector<uint8_t> noFirst = Bytes(empty);
    // A table whose first slot is zero holds no pages, and appending refuses it.
    Put32(noFirst, 4, 0);
    TMemoryStream s;
    s.WriteBuffer(noFirst.data(), int64_t(noFirst.size()));
    EXPECT_EQ(DcxError([&] { page.AppendToStream(s); }), "The DCX file header is not valid");
}

TEST(DcxGraphic, PagesOfAFileThroughTheRegistryAndImageMagick) {
    // The registry chooses the DCX class from the .dcx extension for saving, appending and
    // counting.
    RegisterProgramFormats();
    TTempFolder dir;
    const std::string path = dir.File("pages.dcx");
    TDibGraphic first, second;
    Paint(first, ifColor256, 21, 13);
    Paint(second, ifTrueColor, 17, 9);
    SaveGraphicToFile(first, path);
    AppendGraphicToFile(second, path);
    EXPECT_EQ(GetFileImageCount(path), 2);
    // ImageMagick counts pages from 0, so its page 1 is the page appended second.
    EXPECT_EQ(MaxChannelDifference(second, DecodeWithImageMagick(path, 1)), 0);
    EXPECT_EQ(MaxChannelDifference(first, DecodeWithImageMagick(path, 0)), 0);
    // ImageMagick's own DCX, read page by page.
    std::string log;
    // The escaped parentheses reach the shell as a group, so the second gradient becomes a second
    // page. The captured output explains a failure.
    ASSERT_EQ(fmttest::Run("/usr/bin/convert -size 23x11 gradient:red-blue \\( -size 23x11 "
                           "gradient:green-yellow \\) -depth 8 '" +
                               dir.File("im.dcx") + "'",
                           &log),
              0)
        << log;
    EXPECT_EQ(GetFileImageCount(dir.File("im.dcx")), 2);
    for (int page = 1; page <= 2; ++page) {
        // LoadGraphicFromFile counts from 1, hence the page - 1 given to ImageMagick.
        auto ours = LoadGraphicFromFile(dir.File("im.dcx"), page);
        EXPECT_EQ(MaxChannelDifference(*ours, DecodeWithImageMagick(dir.File("im.dcx"), page - 1)),
                  0);
    }
}

} // namespace
