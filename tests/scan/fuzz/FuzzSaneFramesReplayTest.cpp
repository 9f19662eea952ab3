// Replays the seeds and every truncation and single-byte change of them through the
// fuzz entry, in every build (the libFuzzer target needs clang).
#include "FuzzSaneFrames.h"

#include <gtest/gtest.h>

TEST(FuzzSaneFrames, SeedsTheirTruncationsAndByteChangesAreHandled) {
    for (const std::vector<uint8_t>& seed : SaneFrameSeeds()) {
        for (size_t n = 0; n <= seed.size(); ++n)
            FuzzSaneFrames(seed.data(), n);
        for (size_t i = 0; i < seed.size(); ++i)
            for (int v : {0x00, 0x01, 0x7F, 0xFF}) {
                std::vector<uint8_t> changed = seed;
                changed[i] = uint8_t(v);
                FuzzSaneFrames(changed.data(), changed.size());
            }
    }
}
