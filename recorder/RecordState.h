#pragma once

#include "recorder/TempFiles.h"
#include "recorder/ZavSv.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace recorder {

struct TCaptureRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0; // right and bottom inclusive
};

// The one recording state of the process. RecordStart writes the parameters before it
// starts the recording thread and never while one runs, so the thread reads them
// without a lock. Recording, ProgressProc, MessageProc and ThreadRunning are shared
// between the client's thread and the recording thread and are atomics.
struct TRecordState {
    int32_t FramesPerSecond = 0;
    int32_t MillisecondsPerFrame = 0;
    int32_t KeyFrameEvery = 0;
    std::string OutputFileName;
    bool UseCompression = false;
    bool CaptureCursor = false;
    bool RecordAudio = false;
    int32_t WaveFormatIndex = -1;
    TCaptureRect CaptureRect;
    int32_t ScreenWidth = 0;
    int32_t ScreenHeight = 0;
    std::atomic<int32_t> Recording{0};
    std::atomic<RecordProgressProc> ProgressProc{nullptr};
    std::atomic<TZavMessageProc> MessageProc{nullptr};
    // Written and read on the recording thread only.
    // The recording's private folder (MakePrivateTempFolder) that holds both files.
    std::string TempFolder;
    std::string TempVideoPath;
    std::string TempAudioPath;
    // Held from the choice of each name until the recording thread ends, so that another
    // recording can neither choose nor empty these files meanwhile.
    TFileLock TempVideoLock;
    TFileLock TempAudioLock;
    // Set by FinishRecording: the recording got as far as its finishing step.
    bool Finished = false;
    // 0: the system temporary folder first; 1: the application-data folder, for good.
    int32_t TempFolderMode = 0;
    // True from RecordStart until the recording thread has finished its last step.
    std::atomic<bool> ThreadRunning{false};
};

TRecordState& RecordState();

// Calls the registered progress callback, if any, and returns its answer (0 without one).
int32_t ReportProgress(int32_t Percent);

} // namespace recorder
