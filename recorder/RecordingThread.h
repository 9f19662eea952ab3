#pragma once

#include <cstdint>

namespace recorder {

// Turns the recording's temporary files into OutputFileName: moves the video alone, or
// merges video and sound (MergeAudioVideo) and acts on the result; deletes what is no
// longer needed. A file that cannot be put in place stays whole where it is, and a
// message tells the user its path; a failed merge is reported too. Recording thread only.
void FinishRecording();

// The body of the recording thread: makes the recording's private temporary folder and
// the video file in it, then runs RecordVideo. A recording that ends on an error before
// its finishing step names the files it leaves behind; empty files and an empty folder
// are removed. Never throws.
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
