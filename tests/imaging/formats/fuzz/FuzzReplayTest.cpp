// Replays the seed corpus and deterministic damage of it (cuts, flipped bytes, bytes
// set to extremes) through the fuzz entry points with the normal compiler, so that
// every build checks the readers against bad input; under the sanitizer preset this
// is the fuzzers' regression run.
#include "FuzzEntries.h"

#include <gtest/gtest.h>

#include <random>

namespace {

class FuzzReplay : public ::testing::TestWithParam<fuzz::TFuzzReader> {};

TEST_P(FuzzReplay, SeedsAndDamagedSeedsNeverCrash) {
    const fuzz::TFuzzReader reader = GetParam();
    const auto seeds = fuzz::MakeSeeds(reader.Name);
    ASSERT_FALSE(seeds.empty());
    std::mt19937 random(12345);
    for (const auto& seed : seeds) {
        reader.Entry(seed.data(), seed.size());
        for (size_t cut :
             {size_t(0), size_t(1), seed.size() / 3, seed.size() / 2, seed.size() - 1}) {
            std::vector<uint8_t> shorter(seed.begin(), seed.begin() + long(cut));
            reader.Entry(shorter.data(), shorter.size());
        }
        for (int round = 0; round < 60; ++round) {
            std::vector<uint8_t> damaged = seed;
            const int changes = 1 + int(random() % 4);
            for (int i = 0; i < changes; ++i) {
                const size_t at = random() % damaged.size();
                switch (random() % 3) {
                case 0:
                    damaged[at] ^= uint8_t(1u << (random() % 8));
                    break;
                case 1:
                    damaged[at] = 0xFF;
                    break;
                default:
                    damaged[at] = 0x00;
                    break;
                }
            }
            reader.Entry(damaged.data(), damaged.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzReplay, ::testing::ValuesIn(fuzz::Readers()),
                         [](const ::testing::TestParamInfo<fuzz::TFuzzReader>& I) {
                             return std::string(I.param.Name);
                         });

} // namespace
