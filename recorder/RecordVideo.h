#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace recorder {

// Frame index of a pass that starts Elapsed milliseconds after the first one:
// trunc(Elapsed * 0.001 * (1000 / MillisecondsPerFrame)). A period below 1 counts as 1.
int64_t FrameIndexFor(uint32_t Elapsed, int32_t MillisecondsPerFrame);

// Index of a loop pass: 0 on the first, the previous + 1 for periods above one second,
// else by the clock.
int64_t NextFrameIndex(bool First, int64_t Previous, uint32_t Elapsed,
                       int32_t MillisecondsPerFrame);

// Waits Milliseconds in 50-millisecond slices, ending early once Recording is 0 after a
// slice; the rest (Milliseconds mod 50) only while Recording is still 1. Sleep is called
// with each slice in milliseconds.
void PaceFrame(int32_t Milliseconds, const std::atomic<int32_t>& Recording,
               const std::function<void(int)>& Sleep);

// How long a pass that got frame Index, SpentMs after the recording's start, waits before
// the next grab: until the next index begins, so that the time a pass takes to grab and
// write does not push every later frame back. Periods above one second, where indexes
// count passes, wait a whole period.
int32_t WaitBeforeNextFrame(int64_t Index, uint32_t SpentMs, int32_t MillisecondsPerFrame);

// Records the screen rectangle (Left, Top, Width, Height) into the AVI file Path at
// FramesPerSecond until RecordState().Recording drops to 0, with sound when asked; then
// finishes the recording (FinishRecording) and reports 100. On failure shows its message,
// sets Recording to 0 and reports nothing. Runs on the recording thread.
void RecordVideo(int32_t Left, int32_t Top, int32_t Width, int32_t Height, int32_t FramesPerSecond,
                 const std::string& Path);

} // namespace recorder
