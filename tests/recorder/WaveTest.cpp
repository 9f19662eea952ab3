/*
 * Tests the wave-format table, the WAV file writer and the recorder. WaveFormatFor maps an index
 * to a format, and defaults every index outside 0..9. WriteWaveFile output is read back with
 * libavformat through ReadMedia and must give the same PCM bytes. TWaveRecorder pointed at a
 * missing sound server must fail at Open and Record with the connection error and save nothing.
 */
#include "recorder/wave/WaveRecorder.h"
#include "tests/recorder/AvReference.h"
#include "tests/recorder/ScopedEnv.h"
#include "tests/recorder/TestFolder.h"

#include <gtest/gtest.h>

using namespace recorder;
using namespace testing_recorder;

// Indexes 0 through 9 each pick a row; anything else, negative or 10 and up, gets 16-bit mono at
// 44100.
TEST(WaveFormatTable, RowsAndDefault) {
    const TWaveFormat defaultFormat{16, 1, 44100};
    struct TCase {
        int32_t Index;
        TWaveFormat Expected;
    } cases[] = {
        {0, {16, 2, 44100}}, {1, {16, 2, 22050}}, {2, {8, 2, 44100}},  {3, {8, 2, 22050}},
        {4, {16, 1, 44100}}, {5, {8, 1, 44100}},  {6, {16, 1, 22050}}, {7, {16, 2, 11025}},
        {8, {8, 1, 22050}},  {9, {8, 2, 11025}},  {10, defaultFormat}, {-1, defaultFormat},
        {-7, defaultFormat}, {11, defaultFormat},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WaveFormatFor(c.Index), c.Expected) << c.Index;
    // BlockAlign is channels times bytes per sample. For index 3 (8-bit stereo, 22050) that is 2,
    // giving 2 × 22050 = 44100 bytes per second; index 0 (16-bit stereo, 44100) gives 4 × 44100 =
    // 176400.
    EXPECT_EQ(WaveFormatFor(3).BlockAlign(), 2);
    EXPECT_EQ(WaveFormatFor(3).AvgBytesPerSecond(), 44100);
    EXPECT_EQ(WaveFormatFor(0).AvgBytesPerSecond(), 176400);
}

// What we write reads back with libavformat as PCM of the format, sample for sample.
TEST(WaveFile, ReadsBackAsPcm) {
    TTestFolder folder;
    for (int index : {3, 6}) {
        const TWaveFormat format = WaveFormatFor(index);
        // Half a second plus three frames: for index 3 that is 44100 / 2 + 3 × 2 = 22056 bytes,
        // and index 6 gives the same.
        std::vector<uint8_t> data(size_t(format.AvgBytesPerSecond()) / 2 + 3 * format.BlockAlign());
        // The byte values change with position, so a lost, doubled or moved byte shows up in the
        // final comparison.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 7);
        const std::string path = folder / (std::to_string(index) + ".wav");
        ASSERT_TRUE(WriteWaveFile(path, format, data.data(), data.size()));
        const TMediaInfo media = ReadMedia(path, true);
        ASSERT_TRUE(media.Opened);
        ASSERT_EQ(media.Streams.size(), 1u);
        // 8-bit WAV PCM is unsigned and 16-bit is signed little-endian, hence the two codec names.
        EXPECT_EQ(media.Streams[0].CodecName, format.BitsPerSample == 8 ? "pcm_u8" : "pcm_s16le");
        EXPECT_EQ(media.Streams[0].Channels, format.Channels);
        EXPECT_EQ(media.Streams[0].SampleRate, format.SamplesPerSecond);
        std::vector<uint8_t> back;
        for (const auto& p : media.Packets)
            back.insert(back.end(), p.Data.begin(), p.Data.end());
        EXPECT_EQ(back, data);
    }
    // An unwritable path makes the writer return false even with no data at all.
    EXPECT_FALSE(WriteWaveFile("/proc/none.wav", WaveFormatFor(0), nullptr, 0));
}

// Without a sound server every step fails with the server's words and nothing is saved.
TEST(WaveRecorder, NoServerRecordsNothing) {
    // The server address points at a socket that does not exist, which produces the expected
    // "Connection refused" message.
    TScopedEnv server("PULSE_SERVER", "unix:/nonexistent/pulse-socket");
    TTestFolder folder;
    TWaveRecorder recorder;
    std::string error;
    EXPECT_FALSE(recorder.Open(WaveFormatFor(-1), error));
    EXPECT_EQ(error, "Connection refused");
    error.clear();
    EXPECT_FALSE(recorder.Record(error));
    EXPECT_EQ(error, "Connection refused");
    // Stop is called after the failed steps; Save must then return false and create no file.
    recorder.Stop();
    EXPECT_FALSE(recorder.Save(folder / "zav.wav"));
    EXPECT_FALSE(std::filesystem::exists(folder / "zav.wav"));
}
