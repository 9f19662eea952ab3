/*
 * Tests MergeAudioVideo and FinishRecording end to end on real files: an MS Video 1 AVI written
 * through TAviWriter and an 8-bit stereo tone made by the sox program, which has to be on the
 * path. The fixture routes the recorder's message and progress callbacks, held in RecordState,
 * into globals, so each test can compare the exact messages shown and the progress reported, and
 * can cancel the merge by answering nonzero from the progress callback. Results are checked by
 * reading the output back through libavformat.
 */
#include "recorder/Merge.h"
#include "recorder/RecordState.h"
#include "recorder/RecordingThread.h"
#include "recorder/avi/AviFile.h"
#include "tests/recorder/AvReference.h"
#include "tests/recorder/TestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace recorder;
using namespace testing_recorder;
namespace fs = std::filesystem;

namespace {

struct TMessage {
    std::string Text, Caption;
    int Flags;
    bool operator==(const TMessage&) const = default;
};
// Globals because the callbacks are plain function pointers with no context; SetUp clears them for
// each test.
std::vector<TMessage> g_Messages;
std::vector<int> g_Progress;
int g_CancelAt = -1; // answer nonzero once this percentage is reached

// Records every message and always answers ZAV_IDOK, so no test depends on a user's choice.
int32_t RecordMessage(const char* Text, const char* Caption, int32_t Flags) {
    g_Messages.push_back({Text, Caption, Flags});
    return ZAV_IDOK;
}

// With g_CancelAt at 0 the first report cancels, with 50 the first report of 50 or more does, and
// with -1 none does.
int32_t RecordProgress(int32_t Percent) {
    g_Progress.push_back(Percent);
    return g_CancelAt >= 0 && Percent >= g_CancelAt ? 1 : 0;
}

void WriteVideo(const std::string& Path, int Fps, int Frames) {
    TAviWriter writer;
    TAviStreamInfo info;
    info.fccType = kStreamTypeVideo;
    info.Rate = uint32_t(Fps);
    TAviCompressOptions options;
    options.fccHandler = kHandlerMsVideo1;
    options.Quality = 10000;
    TBitmapInfoHeader format;
    format.biWidth = 64;
    format.biHeight = 48;
    ASSERT_TRUE(writer.Open(Path) && writer.CreateStream(info) &&
                writer.MakeCompressedStream(options) && writer.SetFormat(format));
    TDib dib(64, 48);
    // Each frame lights one more pixel of row 10, so no two of the first 64 frames are identical;
    // i % 64 keeps x inside the 64-pixel width.
    for (int i = 0; i < Frames; ++i) {
        dib.Set(i % 64, 10, 0xffffff);
        ASSERT_TRUE(writer.WriteSample(i, dib.Rows.data(), dib.Rows.size()));
    }
    ASSERT_TRUE(writer.Close());
}

// A tone written by another program.
void WriteTone(const std::string& Path, double Seconds) {
    // 22050 Hz, 2 channels, 8 bits: the parameters the merged sound stream is checked against
    // (pcm_u8, 22050, 2). A nonzero exit status fails the test.
    const std::string command = "sox -q -n -r 22050 -c 2 -b 8 '" + Path + "' synth " +
                                std::to_string(Seconds) + " sine 440";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

class MergeTest : public testing::Test {
protected:
    void SetUp() override {
        g_Messages.clear();
        g_Progress.clear();
        g_CancelAt = -1;
        // TearDown sets these back to null so later tests do not write into this file's globals.
        RecordState().MessageProc = RecordMessage;
        RecordState().ProgressProc = RecordProgress;
        // 30 frames at 30 fps and a 3-second tone, so the tone outlasts the video.
        WriteVideo(Video, 30, 30);
        WriteTone(Audio, 3);
    }
    void TearDown() override {
        RecordState().MessageProc = nullptr;
        RecordState().ProgressProc = nullptr;
    }
    // Folder is declared first so it exists when the paths below are built from it, as members are
    // initialised in declaration order.
    TTestFolder Folder;
    const std::string Video = Folder / "zav.avi";
    const std::string Audio = Folder / "zav.wav";
    const std::string Output = Folder / "movie.avi";
};

// Joins codec names in stream order, e.g. "msvideo1;pcm_u8;" for video then sound.
std::string StreamKinds(const TMediaInfo& Media) {
    std::string kinds;
    for (const auto& s : Media.Streams)
        kinds += s.CodecName + ";";
    return kinds;
}

} // namespace

// Video first, sound second, the sound after every N video frames; progress climbs and
// stops short of 100, which belongs to the recording's end.
TEST_F(MergeTest, InterleavesVideoFirstThenSound) {
    // Each case pairs a frame rate with the expected number of video packets between sound
    // packets: 3 at 30 fps, 1 at 5 fps.
    for (auto [fps, n] : {std::pair{30, 3}, std::pair{5, 1}}) {
        SCOPED_TRACE(fps);
        // Rewrites the SetUp video with 12 frames at this rate, and drops progress from the
        // previous pass.
        WriteVideo(Video, fps, 12);
        g_Progress.clear();
        ASSERT_EQ(MergeAudioVideo(Video, Audio, Output, fps), mrMerged);
        EXPECT_TRUE(g_Messages.empty());
        const TMediaInfo media = ReadMedia(Output);
        ASSERT_TRUE(media.Opened);
        EXPECT_EQ(StreamKinds(media), "msvideo1;pcm_u8;");
        EXPECT_EQ(media.Streams[1].SampleRate, 22050);
        EXPECT_EQ(media.Streams[1].Channels, 2);
        // run counts consecutive video packets and resets at each sound packet; e.g. V V V A V V V
        // A gives videoBeforeFirstAudio 3 and longestRun 3.
        int run = 0, longestRun = 0, videoBeforeFirstAudio = -1, videoPackets = 0;
        for (const auto& p : media.Packets) {
            if (p.Stream == 0) {
                ++videoPackets;
                longestRun = std::max(longestRun, ++run);
            } else {
                if (videoBeforeFirstAudio < 0)
                    videoBeforeFirstAudio = videoPackets;
                run = 0;
            }
        }
        EXPECT_EQ(videoPackets, 12);
        EXPECT_EQ(videoBeforeFirstAudio, n);
        EXPECT_EQ(longestRun, n);
        ASSERT_FALSE(g_Progress.empty());
        // Progress never falls, and its last value lies in [90, 100).
        EXPECT_TRUE(std::is_sorted(g_Progress.begin(), g_Progress.end()));
        EXPECT_LT(g_Progress.back(), 100);
        EXPECT_GE(g_Progress.back(), 90);
    }
}

// Each failure must give its own result code and exactly one message, remove any partial output
// and leave both inputs in place.
TEST_F(MergeTest, EachFailureHasItsResultAndMessage) {
    const std::string missing = Folder / "missing.wav";
    struct TCase {
        const char* Name;
        std::string VideoPath, AudioPath;
        int CancelAt;
        int32_t Result;
        TMessage Message;
    } cases[] = {
        {"no video file",
         Folder / "none.avi",
         Audio,
         -1,
         mrNoVideo,
         {"Unable to open video file.", "AVIFileOpen", 0x30}},
        {"no sound file",
         Video,
         missing,
         -1,
         mrNoAudio,
         {"Unable to open audio stream.", "AVIStreamOpenFromFile", 0x30}},
        {"sound given as video",
         Audio,
         Audio,
         -1,
         mrNotVideo,
         {"Unable to verify video stream.", "streamtypeVIDEO", 0x30}},
        {"video given as sound",
         Video,
         Video,
         -1,
         mrNotAudio,
         {"Unable to verify audio stream.", "streamtypeAUDIO", 0x30}},
        {"cancelled at once",
         Video,
         Audio,
         0,
         mrSaveFailed,
         {"Unable to audio and video merge streams (2).", "StreamMerge", 0x30}},
        {"cancelled halfway",
         Video,
         Audio,
         50,
         mrSaveFailed,
         {"Unable to audio and video merge streams (2).", "StreamMerge", 0x30}},
    };
    // Passing the WAV as video or the AVI as sound checks stream types, not just that the files
    // open; both cancel cases, at 0 and at 50, end as mrSaveFailed with the same message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        g_Messages.clear();
        g_CancelAt = c.CancelAt;
        EXPECT_EQ(MergeAudioVideo(c.VideoPath, c.AudioPath, Output, 30), c.Result);
        EXPECT_EQ(g_Messages, std::vector<TMessage>{c.Message});
        EXPECT_FALSE(fs::exists(Output)); // no partial file is left
        EXPECT_TRUE(fs::exists(Video));   // inputs stay
        EXPECT_TRUE(fs::exists(Audio));
    }
}

// The finishing step keeps, copies and deletes by the merge's result.
TEST_F(MergeTest, FinishRecordingKeepsWhatTheResultSays) {
    // Final is the target name given to FinishRecording; WavBeside says whether Output.wav must
    // exist afterwards and TempsLeft whether the temporary video stays. In the cancelled case the
    // video alone reaches Output and the sound is kept beside it as Output.wav; with a target
    // under /proc nothing is saved, and the kept temporary files are named in the message.
    struct TCase {
        const char* Name;
        bool WithSound;
        bool RemoveVideo, RemoveAudio;
        int CancelAt;
        std::string Final;
        std::string FinalKinds; // "" when no final file
        bool WavBeside, TempsLeft;
        std::vector<TMessage> Messages;
    } cases[] = {
        {"video alone", false, false, false, -1, Output, "msvideo1;", false, false, {}},
        {"video alone, unwritable target",
         false,
         false,
         false,
         -1,
         "/proc/movie.avi",
         "",
         false,
         true,
         {{"The recording could not be saved as /proc/movie.avi. It is kept in:\n" + Video,
           "Recording Kept", 0x30}}},
        {"merged", true, false, false, -1, Output, "msvideo1;pcm_u8;", false, false, {}},
        {"sound missing",
         true,
         false,
         true,
         -1,
         Output,
         "msvideo1;",
         false,
         false,
         {{"Unable to open audio stream.", "AVIStreamOpenFromFile", 0x30}}},
        {"video missing",
         true,
         true,
         false,
         -1,
         Output,
         "",
         false,
         false,
         {{"Unable to open video file.", "AVIFileOpen", 0x30}}},
        {"merge cancelled",
         true,
         false,
         false,
         10,
         Output,
         "msvideo1;",
         true,
         false,
         {{"Unable to audio and video merge streams (2).", "StreamMerge", 0x30},
          {Output + "\n" + Output + ".wav", "Error Merging Files", 0x30}}},
        {"target cannot be created",
         true,
         false,
         false,
         -1,
         "/proc/movie.avi",
         "",
         false,
         true,
         {{"The recording could not be saved as /proc/movie.avi. It is kept in:\n" + Video + "\n" +
               Audio,
           "Recording Kept", 0x30}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // SetUp runs again for each case because FinishRecording removes the temporary files; it
        // also resets g_CancelAt, which is why that is set afterwards.
        SetUp();
        // Clears the previous case's final file and its .wav so the existence checks below see
        // only this case.
        fs::remove(Output);
        fs::remove(Output + ".wav");
        if (c.RemoveVideo)
            fs::remove(Video);
        if (c.RemoveAudio)
            fs::remove(Audio);
        g_CancelAt = c.CancelAt;
        // FinishRecording reads everything from the shared RecordState, so these fields are its
        // whole input.
        TRecordState& state = RecordState();
        state.RecordAudio = c.WithSound;
        state.FramesPerSecond = 30;
        state.TempVideoPath = Video;
        state.TempAudioPath = Audio;
        state.OutputFileName = c.Final;
        FinishRecording();
        EXPECT_EQ(g_Messages, c.Messages);
        // An empty FinalKinds means no final file may exist; otherwise the file's codecs are
        // checked in order.
        if (c.FinalKinds.empty())
            EXPECT_FALSE(fs::exists(c.Final));
        else
            EXPECT_EQ(StreamKinds(ReadMedia(c.Final)), c.FinalKinds);
        EXPECT_EQ(fs::exists(Output + ".wav"), c.WavBeside);
        if (c.TempsLeft) {
            EXPECT_TRUE(fs::exists(Video));
            EXPECT_EQ(fs::exists(Audio), c.WithSound || !c.RemoveAudio);
        } else {
            EXPECT_FALSE(fs::exists(Video));
            // Without sound the tone from SetUp is not part of the recording, so only a recorded
            // sound file must be gone.
            EXPECT_FALSE(fs::exists(Audio) && c.WithSound);
        }
    }
}
