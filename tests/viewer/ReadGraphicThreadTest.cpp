/*
 * Tests the read-ahead slot and its background reader. Each NewRequest returns a new generation;
 * Deliver and Finished only take effect for the current one, and Cancel empties the slot and ends
 * the busy state. Workers started by StartReadGraphicThread hold shared ownership of the slot. The
 * fixture checks, after each test, that the test is once again the only owner, which shows that
 * every worker has ended. The file tests cover the first page of PNG and multi-page TIFF files,
 * racing and cancelled requests, a slot released while its worker runs, and files that cannot be
 * read.
 */
#include "viewer/ReadGraphicThread.h"

#include "imaging/formats/GraphicRegistry.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

// Each pixel gets a colour from its coordinates, so a wrong size, offset or page shows up as a
// pixel mismatch.
std::unique_ptr<TDibGraphic> Picture(int Width, int Height) {
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(Width, Height, ifTrueColor, nullptr, 96, 96);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            g->SetPixel(x, y, TColor(x * 40) << 16 | TColor(y * 50) << 8 | 0x80);
    return g;
}

// Polls Done for up to ten seconds (sanitizer builds are slow); true when it came.
template <typename F> bool WaitFor(F Done) {
    // Polls every millisecond.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---- the slot on its own

TEST(ReadGraphicThreadSlot, DeliversOnlyForTheCurrentRequest) {
    TReadAheadSlot slot;
    const uint64_t first = slot.NewRequest();
    const uint64_t second = slot.NewRequest();
    EXPECT_NE(first, second);
    // A newer request makes every older generation stale, and the slot counts as busy from
    // NewRequest on.
    EXPECT_FALSE(slot.IsCurrent(first));
    EXPECT_TRUE(slot.Busy());

    // A stale generation's graphic is discarded, and its Finished does not clear the busy state.
    slot.Deliver(first, Picture(2, 2));
    slot.Finished(first);
    EXPECT_FALSE(slot.HasGraphic()) << "a superseded request's graphic is dropped";
    EXPECT_TRUE(slot.Busy()) << "only the current worker ends the busy state";

    slot.Deliver(second, Picture(3, 2));
    slot.Finished(second);
    EXPECT_FALSE(slot.Busy());
    ASSERT_TRUE(slot.HasGraphic());
    // Take hands the graphic over and empties the slot, so a second Take returns nullptr.
    const auto taken = slot.Take();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->Width(), 3);
    EXPECT_FALSE(slot.HasGraphic());
    EXPECT_EQ(slot.Take(), nullptr);
}

TEST(ReadGraphicThreadSlot, NewRequestAndCancelEmptyTheSlot) {
    TReadAheadSlot slot;
    uint64_t generation = slot.NewRequest();
    slot.Deliver(generation, Picture(2, 2));
    // A new request discards a graphic delivered for the previous one.
    generation = slot.NewRequest();
    EXPECT_FALSE(slot.HasGraphic());

    slot.Deliver(generation, Picture(2, 2));
    // Cancel empties the slot and clears busy, and the cancelled generation's later deliveries are
    // dropped.
    slot.Cancel();
    EXPECT_FALSE(slot.HasGraphic());
    EXPECT_FALSE(slot.Busy());
    slot.Deliver(generation, Picture(2, 2));
    slot.Finished(generation);
    EXPECT_FALSE(slot.HasGraphic()) << "a result arriving after Cancel is dropped";
}

// ---- the worker on real files

class ReadGraphicThread : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_Dir.isValid()); }
    // Every worker holds the slot: once only the test does, all of them have ended.
    void TearDown() override { EXPECT_TRUE(WorkersEnded()); }

    std::string Path(const std::string& Name) const {
        return m_Dir.path().toStdString() + "/" + Name;
    }
    bool WorkersEnded() const {
        // Each worker holds a copy of the shared pointer, so a count of one means only the fixture
        // still owns the slot.
        return WaitFor([&] { return m_Slot.use_count() == 1; });
    }
    void Start(uint64_t Generation, const std::string& FileName) {
        StartReadGraphicThread(m_Slot, Generation, FileName);
    }

    QTemporaryDir m_Dir;
    // Shared ownership lets workers outlive the pointer the test drops.
    std::shared_ptr<TReadAheadSlot> m_Slot = std::make_shared<TReadAheadSlot>();
};

TEST_F(ReadGraphicThread, DeliversTheFirstPageOfAFile) {
    const auto original = Picture(5, 4);
    const std::string png = Path("picture.png");
    SaveGraphicToFile(*original, png);
    const auto firstPage = Picture(7, 3);
    const std::string tiff = Path("pages.tif");
    // The TIFF's first page is 7 x 3 and its second is the 5 x 4 picture. Getting 7 x 3 back shows
    // only the first page is read.
    SaveGraphicToFile(*firstPage, tiff);
    AppendGraphicToFile(*original, tiff);

    for (const std::string& file : {png, tiff}) {
        SCOPED_TRACE(file);
        Start(m_Slot->NewRequest(), file);
        ASSERT_TRUE(WaitFor([&] { return !m_Slot->Busy(); }));
        const auto g = m_Slot->Take();
        ASSERT_NE(g, nullptr);
        // The worker delivers a single picture with no frames, even from a multi-page file.
        EXPECT_EQ(g->FrameCount(), 0);
        const TDibGraphic& expected = file == png ? *original : *firstPage;
        ASSERT_EQ(g->Width(), expected.Width());
        ASSERT_EQ(g->Height(), expected.Height());
        for (int y = 0; y < g->Height(); ++y)
            for (int x = 0; x < g->Width(); ++x)
                ASSERT_EQ(g->GetPixel(x, y), expected.GetPixel(x, y)) << x << "," << y;
    }
}

TEST_F(ReadGraphicThread, SupersededOrCancelledRequestsLeaveNothing) {
    const std::string first = Path("first.png");
    SaveGraphicToFile(*Picture(6, 6), first);
    const std::string second = Path("second.png");
    SaveGraphicToFile(*Picture(2, 3), second);

    // Two requests racing: only the later one's graphic may be in the slot.
    const uint64_t old = m_Slot->NewRequest();
    // Both workers run at once. Only the second generation is current, so whichever finishes
    // first, the 2-pixel-wide picture is the one in the slot.
    Start(old, first);
    Start(m_Slot->NewRequest(), second);
    ASSERT_TRUE(WorkersEnded());
    EXPECT_FALSE(m_Slot->Busy());
    const auto g = m_Slot->Take();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Width(), 2);

    // Cancelled while (or after) the worker reads: whenever it delivers, it is dropped.
    Start(m_Slot->NewRequest(), first);
    // The cancel may land before or after the worker delivers; either way the slot ends empty and
    // idle.
    m_Slot->Cancel();
    ASSERT_TRUE(WorkersEnded());
    EXPECT_FALSE(m_Slot->HasGraphic());
    EXPECT_FALSE(m_Slot->Busy());
}

TEST_F(ReadGraphicThread, OutlivesAViewerThatLetGo) {
    const std::string file = Path("picture.png");
    SaveGraphicToFile(*Picture(40, 30), file);
    // The weak pointer sees the slot expire only once the running worker drops its copy.
    std::weak_ptr<TReadAheadSlot> watch = m_Slot;
    Start(m_Slot->NewRequest(), file);
    m_Slot->Cancel();
    m_Slot.reset();
    EXPECT_TRUE(WaitFor([&] { return watch.expired(); })) << "the worker let the slot go";
    // A fresh slot is installed so TearDown's ownership check has a live pointer.
    m_Slot = std::make_shared<TReadAheadSlot>();
}

TEST_F(ReadGraphicThread, FailuresLeaveTheSlotEmpty) {
    const std::string damaged = Path("damaged.png");
    std::ofstream(damaged) << "\x89PNG\r\n\x1a\n but no chunks follow";
    const std::string unregistered = Path("picture.gif");
    SaveGraphicToFile(*Picture(4, 4), Path("picture.png"));
    // A real PNG is renamed to .gif, an extension no registered class serves.
    std::rename(Path("picture.png").c_str(), unregistered.c_str());

    // A missing file, a damaged file, an unregistered extension and a path naming the directory
    // must each end the worker with nothing delivered.
    for (const std::string& file : {Path("missing.png"), damaged, unregistered, Path("")}) {
        SCOPED_TRACE(file);
        Start(m_Slot->NewRequest(), file);
        ASSERT_TRUE(WaitFor([&] { return !m_Slot->Busy(); }));
        EXPECT_FALSE(m_Slot->HasGraphic());
    }
}

} // namespace
