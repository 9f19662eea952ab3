// A recording past 1 GiB: the file turns into OpenDML AVI and every frame stays reachable.
// Writes about 1.1 GiB, so it runs with the e2e tests rather than the unit ones.
#include "recorder/avi/AviFile.h"
#include "tests/recorder/AvReference.h"
#include "tests/recorder/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace recorder;
using namespace testing_recorder;

TEST(AviWriterLarge, FramesPastOneGibibyteStayReadable) {
    TTestFolder folder;
    const std::string path = folder / "large.avi";
    const int w = 1920, h = 1080, frames = 190; // 6 220 800 bytes a frame
    TDib dib(w, h);
    {
        TAviWriter writer;
        TAviStreamInfo info;
        info.fccType = kStreamTypeVideo;
        info.Rate = 30;
        TAviCompressOptions options;
        TBitmapInfoHeader format;
        format.biWidth = w;
        format.biHeight = h;
        ASSERT_TRUE(writer.Open(path) && writer.CreateStream(info) &&
                    writer.MakeCompressedStream(options) && writer.SetFormat(format));
        for (int i = 0; i < frames; ++i) {
            dib.Set(i, 0, 0xffffff); // each frame differs in its top row
            // Every other index, so the gaps have to survive the large-file index too.
            ASSERT_TRUE(writer.WriteSample(i * 2, dib.Rows.data(), dib.Rows.size()));
        }
        ASSERT_TRUE(writer.Close());
    }
    EXPECT_GT(std::filesystem::file_size(path), (1ull << 30) + (50ull << 20));
    const TMediaInfo media = ReadMedia(path);
    ASSERT_TRUE(media.Opened);
    std::vector<int64_t> pts;
    for (const auto& p : media.Packets)
        if (p.Size > 0) {
            EXPECT_EQ(p.Size, int(dib.Rows.size()));
            pts.push_back(p.Pts);
        }
    ASSERT_EQ(pts.size(), size_t(frames));
    EXPECT_EQ(pts.front(), 0);
    EXPECT_EQ(pts.back(), 2 * (frames - 1));
}
