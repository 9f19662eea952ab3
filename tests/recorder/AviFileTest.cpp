/*
 * Tests the AVI writer by writing files and reading them back through libavformat and libavcodec
 * rather than through the writer itself. Begin performs the setup calls in their order, Open,
 * CreateStream, MakeCompressedStream and SetFormat, before any WriteSample; Close then finishes
 * the file. Frames are TDib images with a top-left marker, checked byte for byte when uncompressed
 * and by PSNR after decoding when MS Video 1 is used. The tests cover gaps in frame indexes, a
 * repeated index 0, a file with no frames and setup steps that must fail.
 */
#include "recorder/avi/AviFile.h"
#include "tests/recorder/AvReference.h"
#include "tests/recorder/TestFolder.h"

#include <gtest/gtest.h>

using namespace recorder;
using namespace testing_recorder;

namespace {

// Opens Path and sets up one stream of Width x Height at Fps with Handler.
bool Begin(TAviWriter& Writer, const std::string& Path, int Width, int Height, uint32_t Handler,
           int Fps = 10) {
    TAviStreamInfo info;
    info.fccType = kStreamTypeVideo;
    info.Rate = uint32_t(Fps);
    TAviCompressOptions options;
    options.fccType = kStreamTypeVideo;
    options.fccHandler = Handler;
    options.KeyFrameEvery = 200;
    options.Quality = 10000;
    TBitmapInfoHeader format;
    format.biWidth = Width;
    format.biHeight = Height;
    // The image size is the padded stride times the rows: 101 wide gives 303 bytes rounded up to
    // 304, so 304 * 60 = 18240.
    format.biSizeImage = uint32_t(((Width * 3 + 3) & ~3) * Height);
    // && stops at the first step that fails, so a false result does not say which one failed.
    return Writer.Open(Path) && Writer.CreateStream(info) && Writer.MakeCompressedStream(options) &&
           Writer.SetFormat(format);
}

// The red pixel at the top-left makes a flipped or shifted picture lose PSNR against its source,
// which a uniform fill alone would not.
TDib Marked(int W, int H, uint32_t Fill) {
    TDib dib(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            dib.Set(x, y, Fill);
    dib.Set(0, 0, 0xff0000); // top-left marker
    return dib;
}

} // namespace

// Both stream kinds: indexes left out play as repeats, the stream says what it holds, and
// an uncompressed frame keeps its DIB rows (bottom-up, padded) byte for byte.
TEST(AviWriter, WritesFramesAtTheirIndexes) {
    TTestFolder folder;
    // Runs the same checks for uncompressed frames (handler 0) and for MS Video 1.
    for (uint32_t handler : {0u, kHandlerMsVideo1}) {
        SCOPED_TRACE(handler);
        const std::string path = folder / "gaps.avi";
        const int w = 101, h = 60; // rows of 303 bytes padded to 304
        std::vector<TDib> frames = {Marked(w, h, 0x00ff00), Marked(w, h, 0x0000ff),
                                    Marked(w, h, 0xffffff)};
        {
            TAviWriter writer;
            ASSERT_TRUE(Begin(writer, path, w, h, handler));
            // Frames go to indexes 0, 2 and 5, leaving 1, 3 and 4 as gaps.
            for (auto [index, frame] : {std::pair{0, 0}, std::pair{2, 1}, std::pair{5, 2}})
                ASSERT_TRUE(writer.WriteSample(index, frames[size_t(frame)].Rows.data(),
                                               frames[size_t(frame)].Rows.size()));
            // A repeat of the last index and an index behind it are both refused, so the file
            // keeps three frames.
            EXPECT_FALSE(writer.WriteSample(5, frames[0].Rows.data(), frames[0].Rows.size()));
            EXPECT_FALSE(writer.WriteSample(3, frames[0].Rows.data(), frames[0].Rows.size()));
            EXPECT_TRUE(writer.Close());
        }
        const TMediaInfo media = ReadMedia(path, true);
        ASSERT_TRUE(media.Opened);
        ASSERT_EQ(media.Streams.size(), 1u);
        // The MS Video 1 stream reports 104 wide, 101 rounded up to a multiple of 4 since that
        // codec works in 4x4 blocks, while the raw stream keeps 101.
        EXPECT_EQ(media.Streams[0].CodecName, handler ? "msvideo1" : "rawvideo");
        EXPECT_EQ(media.Streams[0].Width, handler ? 104 : 101);
        EXPECT_EQ(media.Streams[0].RateNum, 10);
        EXPECT_EQ(media.Streams[0].RateDen, 1);
        std::vector<int64_t> pts;
        // Only non-empty packets are counted, so the gaps show in the pts values rather than as
        // extra frames; at a rate of 10/1 each pts equals the frame index.
        for (const auto& p : media.Packets)
            if (p.Size > 0)
                pts.push_back(p.Pts);
        EXPECT_EQ(pts, (std::vector<int64_t>{0, 2, 5}));
        if (handler == 0) {
            // The first raw packet must equal the DIB rows, padding bytes included.
            EXPECT_EQ(media.Packets[0].Data, frames[0].Rows);
        } else {
            std::vector<std::vector<uint8_t>> packets;
            for (const auto& p : media.Packets)
                if (p.Size > 0)
                    packets.push_back(p.Data);
            // Decoded at the padded width 104; Psnr compares only the 101 source columns.
            auto pictures = DecodeMsvc1(packets, 104, 60);
            ASSERT_EQ(pictures.size(), 3u);
            for (int i = 0; i < 3; ++i)
                EXPECT_GE(Psnr(frames[size_t(i)], pictures[size_t(i)], 104), 35) << i;
        }
    }
}

// Index 0 may come twice (a second pass within the first frame period): the later frame
// is the one that plays, also when it is compressed against nothing before it.
TEST(AviWriter, SecondFrameAtIndexZeroReplacesTheFirst) {
    TTestFolder folder;
    const std::string path = folder / "zero.avi";
    const TDib a = Marked(64, 48, 0x101010), b = Marked(64, 48, 0xf0f0f0);
    {
        TAviWriter writer;
        ASSERT_TRUE(Begin(writer, path, 64, 48, kHandlerMsVideo1));
        ASSERT_TRUE(writer.WriteSample(0, a.Rows.data(), a.Rows.size()));
        ASSERT_TRUE(writer.WriteSample(0, b.Rows.data(), b.Rows.size()));
        ASSERT_TRUE(writer.WriteSample(1, b.Rows.data(), b.Rows.size()));
        ASSERT_TRUE(writer.Close());
        // The second write at index 0 replaced the first instead of adding a sample.
        EXPECT_EQ(writer.SamplesWritten(), 2);
    }
    const TMediaInfo media = ReadMedia(path, true);
    ASSERT_EQ(media.Packets.size(), 2u);
    // The surviving first packet is a key frame, and both decoded pictures must match b, not a.
    EXPECT_TRUE(media.Packets[0].Key);
    auto pictures = DecodeMsvc1({media.Packets[0].Data, media.Packets[1].Data}, 64, 48);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_GE(Psnr(b, pictures[0], 64), 40);
    EXPECT_GE(Psnr(b, pictures[1], 64), 40);
}

// A stream with a format but no frames (stopped before the first pass) is a valid file.
TEST(AviWriter, FileWithoutFramesIsValid) {
    TTestFolder folder;
    const std::string path = folder / "empty.avi";
    {
        TAviWriter writer;
        ASSERT_TRUE(Begin(writer, path, 32, 32, 0));
        EXPECT_TRUE(writer.Close());
    }
    const TMediaInfo media = ReadMedia(path);
    ASSERT_TRUE(media.Opened);
    ASSERT_EQ(media.Streams.size(), 1u);
    EXPECT_EQ(media.Streams[0].Type, "video");
    EXPECT_TRUE(media.Packets.empty());
}

// Each step refuses what cannot work instead of writing a broken file.
TEST(AviWriter, StepsFailCleanly) {
    TTestFolder folder;
    TAviWriter unwritable;
    // A file under /proc cannot be created, and a writer whose Open failed also refuses
    // CreateStream.
    EXPECT_FALSE(unwritable.Open("/proc/zav-test.avi"));
    EXPECT_FALSE(unwritable.CreateStream({}));

    TAviWriter noRate;
    ASSERT_TRUE(noRate.Open(folder / "norate.avi"));
    TAviStreamInfo info;
    info.fccType = kStreamTypeVideo;
    info.Rate = 0;
    EXPECT_FALSE(noRate.CreateStream(info));

    TAviWriter unknownCodec;
    ASSERT_TRUE(unknownCodec.Open(folder / "codec.avi"));
    info.Rate = 10;
    ASSERT_TRUE(unknownCodec.CreateStream(info));
    TAviCompressOptions options;
    // A handler the writer does not support is refused at MakeCompressedStream.
    options.fccHandler = MakeFourCC('c', 'v', 'i', 'd');
    EXPECT_FALSE(unknownCodec.MakeCompressedStream(options));

    TAviWriter shortFrame;
    ASSERT_TRUE(Begin(shortFrame, folder / "short.avi", 16, 16, 0));
    // A 16x16 frame needs 48-byte rows times 16 = 768 bytes; one byte less is refused.
    std::vector<uint8_t> rows(16 * 48 - 1);
    EXPECT_FALSE(shortFrame.WriteSample(0, rows.data(), rows.size()));
}
