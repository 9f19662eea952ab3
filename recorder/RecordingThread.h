#pragma once

#include <cstdint>

namespace recorder {

// Turns the recording's temporary files into OutputFileName: copies the video alone, or
// merges video and sound (MergeAudioVideo) and acts on the result; deletes what is no
// longer needed. Failures stay silent except a failed merge. Recording thread only.
void FinishRecording();

// The body of the recording thread: makes the recording's private temporary folder and
// the video file in it, then runs RecordVideo. Empty files and an empty folder are
// removed at the end. Never throws.
void RecordingThreadMain();

// The arguments of RecordStart, in their order.
struct TRecordRequest {
    int32_t FramesPerSecond = 0, MillisecondsPerFrame = 0, KeyFrameEvery = 0;
    const char* FileName = nullptr;
    int32_t UseCompression = 0, CaptureCursor = 0, RecordAudio = 0;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t WaveFormat = -1;
};

// RecordStart: stores the request in RecordState() and starts the recording thread.
// Returns the screen width; 0 when a recording is still running, in which case nothing
// is changed. A rectangle with left > right or top > bottom is stored but starts nothing.
// Client thread.
int32_t BeginRecording(const TRecordRequest& Request);

// Marks the recording as done and reports 100. From here on a new recording may start:
// it waits for this thread to end first. Recording thread only.
void ReportRecordingDone();

// True while a recording thread runs. Thread-safe.
bool RecordingThreadRunning();

// Waits until the recording thread, if any, has ended. Client thread.
void WaitForRecordingThread();

} // namespace recorder
