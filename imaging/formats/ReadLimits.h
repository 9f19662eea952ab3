#pragma once

#include <cstdint>

class TStream;

// Limits the readers put on what a file may make them allocate, so that a damaged or
// hostile header cannot claim gigabytes that its data could never fill.
namespace readlimits {

// Any image up to this many decoded bytes is accepted whatever the file's size.
constexpr int64_t kFreeBytes = int64_t(256) << 20;

// True when an image of DecodedBytes is plausible for StreamBytes of coded data that
// compresses at most MaxRatio to 1.
constexpr bool Plausible(int64_t DecodedBytes, int64_t StreamBytes, int64_t MaxRatio) {
    return DecodedBytes >= 0 &&
           (DecodedBytes <= kFreeBytes || DecodedBytes / MaxRatio <= StreamBytes);
}

} // namespace readlimits

// When Stream is not at position 0, the rest of it is copied into Buffer and Buffer is
// returned positioned at 0, so that offsets count from the start of the image data;
// otherwise Stream itself is returned.
class TMemoryStream;
TStream& StreamFromStart(TStream& Stream, TMemoryStream& Buffer);
