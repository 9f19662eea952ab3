#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/transforms/ImageTransform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

constexpr TImageFormat kAllFormats[] = {ifBlackWhite, ifGray16, ifGray256,
                                        ifColor16,    ifColor256, ifTrueColor};

// Random pixels: palette formats get random indices below their default palette's
// size, true colour random channels. Resolution 72 x 150 dpi so that tests see it kept.
void MakeNoise(TDibGraphic& G, TImageFormat Format, int Width, int Height, uint32_t Seed);
// Smooth colour gradients with a little noise, like a photograph, in true colour.
void MakePhoto(TDibGraphic& G, int Width, int Height, uint32_t Seed);

// Same format, size, resolution, palette and pixels (by index on palette formats).
::testing::AssertionResult SameImage(const TDibGraphic& A, const TDibGraphic& B);

// Records the percentages a transform fires.
struct TProgressLog {
    std::vector<int> Percents;
    void Attach(TImageTransform& T) {
        T.OnProgress = [this, &T](TObject* Sender, uint8_t P) {
            EXPECT_EQ(Sender, &T);
            Percents.push_back(P);
        };
    }
    // Every value once, rising, from 0 to 100.
    ::testing::AssertionResult RisesOnceTo100() const;
};
