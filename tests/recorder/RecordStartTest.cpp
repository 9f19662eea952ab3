#include "recorder/RecordState.h"
#include "recorder/RecordingThread.h"
#include "tests/recorder/ScopedEnv.h"

#include <gtest/gtest.h>

using namespace recorder;
using namespace testing_recorder;

// How RecordStart stores its arguments. The rectangle is inverted (left > right), so no
// recording thread starts and the stored state can be read back.
TEST(RecordStart, StoresItsArgumentsByTheRules) {
    TScopedEnv noDisplay("DISPLAY", nullptr);
    struct TCase {
        int32_t Compression, Cursor, Audio, WaveFormat;
        bool UseCompression, CaptureCursor, RecordAudio;
        int32_t StoredWaveFormat;
    } cases[] = {
        {1, 0, 1, 3, true, false, true, 3},
        {256, 257, 1, 11, false, true, true, -1},  // only the lowest byte of a flag counts
        {257, 256, 1, 10, true, false, true, 10},
        {0, 1, 1, -5, false, true, true, -5},      // negative: stored as it is
        {0, 0, 0, 3, false, false, false, -1},     // no sound: always -1
        {0, 0, 512, 3, false, false, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Compression << " " << c.Cursor << " " << c.Audio
                                        << " " << c.WaveFormat);
        TRecordRequest request;
        request.FramesPerSecond = 30;
        request.MillisecondsPerFrame = 33;
        request.KeyFrameEvery = 200;
        request.FileName = "movie.avi";
        request.UseCompression = c.Compression;
        request.CaptureCursor = c.Cursor;
        request.RecordAudio = c.Audio;
        request.Left = 300;
        request.Top = 20;
        request.Right = 200;
        request.Bottom = 219;
        request.WaveFormat = c.WaveFormat;
        EXPECT_EQ(BeginRecording(request), 0); // the screen width; no server, so 0
        const TRecordState& state = RecordState();
        EXPECT_EQ(state.UseCompression, c.UseCompression);
        EXPECT_EQ(state.CaptureCursor, c.CaptureCursor);
        EXPECT_EQ(state.RecordAudio, c.RecordAudio);
        EXPECT_EQ(state.WaveFormatIndex, c.StoredWaveFormat);
        EXPECT_EQ(state.FramesPerSecond, 30);
        EXPECT_EQ(state.MillisecondsPerFrame, 33);
        EXPECT_EQ(state.KeyFrameEvery, 200);
        EXPECT_EQ(state.OutputFileName, "movie.avi");
        // Left and top are kept as given, right and bottom too when both are positive.
        EXPECT_EQ(state.CaptureRect.Left, 300);
        EXPECT_EQ(state.CaptureRect.Top, 20);
        EXPECT_EQ(state.CaptureRect.Right, 200);
        EXPECT_EQ(state.CaptureRect.Bottom, 219);
        EXPECT_EQ(state.Recording.load(), 0);
        EXPECT_FALSE(RecordingThreadRunning());
    }
}
