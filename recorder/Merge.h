#pragma once

#include <cstdint>
#include <string>

namespace recorder {

// Results of MergeAudioVideo.
enum TMergeResult : int32_t {
    mrMerged = 0,     // output written with both streams
    mrNoVideo = 1,    // the video file or its first stream cannot be opened
    mrNoAudio = 2,    // the sound file does not open as a stream
    mrNotVideo = 3,   // the video file's first stream is not video
    mrNotAudio = 4,   // the sound file's first stream is not audio
    mrSaveFailed = 5, // writing the output failed or the progress callback cancelled it
};

// Writes the first stream of VideoPath (video) and the first stream of AudioPath (audio)
// into OutputPath as one AVI file, video first, the sound interleaved after about every
// max(1, trunc(FramesPerSecond * 0.1)) video frames. Reports the running percentage
// through the registered progress callback, whose nonzero answer cancels (result 5).
// Each failure shows its message box. Runs on the recording thread; leaves the input
// files alone and removes a partial output.
int32_t MergeAudioVideo(const std::string& VideoPath, const std::string& AudioPath,
                        const std::string& OutputPath, int32_t FramesPerSecond);

} // namespace recorder
