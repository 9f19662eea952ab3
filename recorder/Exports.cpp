// The C interface of libzav_sv. No C++ exception may leave these functions.
#include "recorder/ZavSv.h"

#include "platform/ScreenGrabber.h"
#include "recorder/RecordState.h"
#include "recorder/RecordingThread.h"

#include <cstdio>
#include <exception>

using namespace recorder;

extern "C" {

// Copies the C arguments into a TRecordRequest and returns what BeginRecording returns; exceptions
// are caught here so none crosses the C boundary.
int32_t RecordStart(int32_t FramesPerSecond, int32_t MillisecondsPerFrame, int32_t KeyFrameEvery,
                    const char* FileName, int32_t UseCompression, int32_t CaptureCursor,
                    int32_t RecordAudio, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                    int32_t WaveFormat) {
    try {
        TRecordRequest request;
        request.FramesPerSecond = FramesPerSecond;
        request.MillisecondsPerFrame = MillisecondsPerFrame;
        request.KeyFrameEvery = KeyFrameEvery;
        request.FileName = FileName;
        request.UseCompression = UseCompression;
        request.CaptureCursor = CaptureCursor;
        request.RecordAudio = RecordAudio;
        request.Left = Left;
        request.Top = Top;
        request.Right = Right;
        request.Bottom = Bottom;
        request.WaveFormat = WaveFormat;
        return BeginRecording(request);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zav_sv: RecordStart: %s\n", e.what());
    } catch (...) {
    }
    // After an exception the record state's ScreenWidth is returned; only a std::exception is also
    // printed to stderr.
    return RecordState().ScreenWidth;
}

int32_t StopRecord(void) {
    // Only clears the Recording flag and returns 0 at once, without waiting.
    RecordState().Recording = 0;
    return 0;
}

int32_t ColorDepth(void) {
    try {
        // Bits per pixel of the screen's pixmap format; 0 without an X server or on an exception.
        return platform::QueryScreenInfo().BitsPerPixel;
    } catch (...) {
        return 0;
    }
}

void ZAVProcessor(RecordProgressProc Proc) {
    RecordState().ProgressProc = Proc;
}

void ZAVMessageHandler(TZavMessageProc Proc) {
    RecordState().MessageProc = Proc;
}

} // extern "C"
