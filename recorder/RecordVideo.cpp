/*
 * Captures a screen rectangle into an AVI stream on the recording thread, pacing grabs by a
 * millisecond clock. The first grab only sizes the stream header. Each loop pass then grabs a
 * frame, maps the elapsed time to a frame index and writes the frame only when that index is new.
 * The frame's buffer is reused for the next grab. The helpers turn time into indexes and waits,
 * and slice each wait so that a stop request is noticed within 50 ms. Any failure sets Recording
 * to 0 and shows a message, while success hands over to FinishRecording.
 */
#include "recorder/RecordVideo.h"

#include "platform/ScreenGrabber.h"
#include "recorder/Clock.h"
#include "recorder/Frame.h"
#include "recorder/Messages.h"
#include "recorder/RecordState.h"
#include "recorder/RecordingThread.h"
#include "recorder/TempFiles.h"
#include "recorder/avi/AviFile.h"
#include "recorder/wave/WaveRecorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace recorder {
namespace {

void SleepMs(int Milliseconds) {
    if (Milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

enum TFailure { fNone, fAvi, fFrame };

} // namespace

int64_t FrameIndexFor(uint32_t Elapsed, int32_t MillisecondsPerFrame) {
    const double period = MillisecondsPerFrame < 1 ? 1.0 : double(MillisecondsPerFrame);
    // With a 40 ms period and Elapsed 130, the index is 130 * 0.001 * 25 = 3.25, truncated to 3.
    return int64_t(std::trunc(double(Elapsed) * 0.001 * (1000.0 / period)));
}

int64_t NextFrameIndex(bool First, int64_t Previous, uint32_t Elapsed,
                       int32_t MillisecondsPerFrame) {
    if (First)
        return 0;
    // Above one second the index counts passes, so every pass gets a new index and every grab is
    // written.
    if (MillisecondsPerFrame > 1000)
        return Previous + 1;
    return FrameIndexFor(Elapsed, MillisecondsPerFrame);
}

void PaceFrame(int32_t Milliseconds, const std::atomic<int32_t>& Recording,
               const std::function<void(int)>& Sleep) {
    // For 120 ms this sleeps two 50 ms slices, checking Recording after each, then 20 ms more.
    // Zero or negative input sleeps nothing.
    for (int32_t i = 0; i < Milliseconds / 50; ++i) {
        Sleep(50);
        if (Recording.load() == 0)
            break;
    }
    if (Recording.load() == 1 && Milliseconds % 50 > 0)
        Sleep(Milliseconds % 50);
}

int32_t WaitBeforeNextFrame(int64_t Index, uint32_t SpentMs, int32_t MillisecondsPerFrame) {
    // A period below 1 becomes a wait of 0, so the loop grabs back to back.
    if (MillisecondsPerFrame > 1000 || MillisecondsPerFrame < 1)
        return std::max(MillisecondsPerFrame, 0);
    const int64_t next = (Index + 1) * MillisecondsPerFrame;
    // With a 40 ms period, index 3 and 135 ms spent, the next index starts at 160, so the wait is
    // 25. At 170 ms spent the wait clamps to 0, and it never exceeds one period.
    return int32_t(std::clamp<int64_t>(next - int64_t(SpentMs), 0, MillisecondsPerFrame));
}

void RecordVideo(int32_t Left, int32_t Top, int32_t Width, int32_t Height, int32_t FramesPerSecond,
                 const std::string& Path) {
    TRecordState& state = RecordState();
    // No system version is checked: a screen that cannot be grabbed shows up as an
    // empty first frame below.
    platform::TScreenGrabber grabber;

    // The first frame only describes the stream.
    TFrame first = GrabFrame(grabber, Left, Top, Width, Height, state.CaptureCursor);
    if (first.IsEmpty()) {
        // The frame's memory or the screen could not be had: end this recording, not the
        // host process.
        state.Recording = 0;
        ShowMessage("Error reading a frame!", "Error", ZAV_MB_OK | ZAV_MB_ICONWARNING);
        return;
    }
    // This choice also decides which failure message is shown at the end.
    const uint32_t handler = state.UseCompression ? kHandlerMsVideo1 : 0;

    TFailure failure = fNone;
    TAviWriter writer;
    TAviStreamInfo info;
    info.fccType = kStreamTypeVideo;
    info.Scale = 1;
    info.Rate = uint32_t(FramesPerSecond);
    info.SuggestedBufferSize = first.Header().biSizeImage;
    info.FrameRight = Width;
    info.FrameBottom = Height;
    TAviCompressOptions options;
    options.fccType = kStreamTypeVideo;
    options.fccHandler = handler;
    options.KeyFrameEvery = state.KeyFrameEvery;
    options.Quality = 10000;
    options.Flags = 12;
    // Each step runs only if the one before it succeeded, and a rate of 0 or less fails before the
    // file is opened. Close below still runs on whatever was opened.
    const bool ready = FramesPerSecond > 0 && writer.Open(Path) && writer.CreateStream(info) &&
                       writer.MakeCompressedStream(options) && writer.SetFormat(first.Header());
    // Once the stream format has been set from it, the first frame's memory is given up.
    first = TFrame();
    if (!ready) {
        failure = fAvi;
    } else {
        if (state.RecordAudio)
            StartSoundRecording();
        const uint32_t start = MillisecondClock();
        bool firstPass = true;
        TFrame spare;
        int64_t index = 0, lastWritten = 0;
        if (state.Recording.load() != 0) {
            do {
                // The first pass counts as time 0, so index 0 is always written. Unsigned
                // subtraction keeps the span right across a wrap of the 32-bit clock.
                const uint32_t elapsed = firstPass ? 0 : MillisecondClock() - start;
                TFrame frame = GrabFrame(grabber, Left, Top, Width, Height, state.CaptureCursor,
                                         std::move(spare));
                if (frame.IsEmpty()) {
                    failure = fFrame;
                    break;
                }
                index = NextFrameIndex(firstPass, index, elapsed, state.MillisecondsPerFrame);
                firstPass = false;
                // Two passes in the same period, for example at 130 and 150 ms with a 40 ms
                // period, both map to index 3. The second of these is dropped rather than written
                // over the first.
                if (index == 0 || index > lastWritten) {
                    if (!writer.WriteSample(index, frame.Rows(), frame.ImageSize())) {
                        failure = fAvi;
                        break;
                    }
                    lastWritten = index;
                }
                // The frame's memory serves the next grab instead of being given back.
                spare = std::move(frame);
                // The wait is measured from the recording's start, so a slow pass shortens the
                // next wait instead of shifting every later frame.
                PaceFrame(WaitBeforeNextFrame(index, MillisecondClock() - start,
                                              state.MillisecondsPerFrame),
                          state.Recording, SleepMs);
            } while (state.Recording.load() != 0);
        }
    }

    // Sound stops before the file is closed, on success and on failure alike.
    if (state.RecordAudio)
        StopSoundRecording();
    // A file that cannot be completed (disk full) is as much a failure as a failed write.
    if (!writer.Close() && failure == fNone)
        failure = fAvi;

    if (failure == fNone) {
        // FinishRecording puts the file in place first. Only after that does ReportRecordingDone
        // clear ThreadRunning and report 100.
        FinishRecording();
        ReportRecordingDone();
        return;
    }
    state.Recording = 0;
    // With handler 0 the failure is blamed on the compressor and a Yes/No question is shown. With
    // the Video 1 handler a plain error is shown instead.
    if (failure == fFrame)
        ShowMessage("Error reading a frame!", "Error", ZAV_MB_OK | ZAV_MB_ICONWARNING);
    else if (handler == kHandlerMsVideo1)
        ShowMessage("Error Creating AVI File", "Error", ZAV_MB_OK | ZAV_MB_ICONWARNING);
    else
        ShowMessage("Error recording AVI file using current compressor. Use MS Video 1 "
                    "compressor? ",
                    "Note", ZAV_MB_YESNO | ZAV_MB_ICONWARNING);
}

} // namespace recorder
