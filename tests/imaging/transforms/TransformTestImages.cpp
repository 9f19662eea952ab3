/*
 * Builds reproducible test images and gtest assertion helpers for the transform tests. MakeNoise
 * and MakePhoto seed mt19937, so the same seed always gives the same pixels. SameImage compares
 * format, size, resolution, palette and pixels exactly. RisesOnceTo100 checks a TProgressLog's
 * recorded percentages.
 */
#include "TransformTestImages.h"

#include <cmath>
#include <random>

void MakeNoise(TDibGraphic& G, TImageFormat Format, int Width, int Height, uint32_t Seed) {
    // The two resolutions differ, so a swap between them or a lost resolution shows up in
    // SameImage.
    G.NewImage(Width, Height, Format, nullptr, 72, 150);
    std::mt19937 random(Seed);
    // With a null palette, the palette formats use whatever palette NewImage installs, and their
    // indices are drawn below its entry count.
    const int entries = Format == ifTrueColor ? 0 : G.LogPalette.palNumEntries;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            if (entries)
                G.SetPixelIndex(x, y, int(random() % uint32_t(entries)));
            else
                G.SetPixel(x, y, random() & 0xFFFFFF);
        }
}

void MakePhoto(TDibGraphic& G, int Width, int Height, uint32_t Seed) {
    G.NewImage(Width, Height, ifTrueColor, nullptr, 96, 96);
    std::mt19937 random(Seed);
    for (int y = 0; y < Height; ++y) {
        // The pixels are written straight into the scan line, three bytes each, filling bytes 2, 1
        // and 0 from separate smooth functions.
        uint8_t* p = G.ScanLine(y);
        for (int x = 0; x < Width; ++x, p += 3) {
            const double u = double(x) / Width, v = double(y) / Height;
            // A single offset from -4 to 4 is added to all three channels of a pixel, then clamped
            // to 0..255.
            const int noise = int(random() % 9) - 4;
            auto channel = [&](double value) {
                return uint8_t(std::clamp(int(value) + noise, 0, 255));
            };
            p[2] = channel(128 + 110 * std::sin(6.0 * u + 2.0 * v));
            p[1] = channel(40 + 200 * v * (1 - u * 0.5));
            p[0] = channel(128 + 100 * std::cos(9.0 * u * v + 1.0));
        }
    }
}

::testing::AssertionResult SameImage(const TDibGraphic& A, const TDibGraphic& B) {
    // The checks run from cheapest to costliest and stop at the first difference, which names what
    // differs.
    if (A.ImageFormat() != B.ImageFormat())
        return ::testing::AssertionFailure() << "formats " << int(A.ImageFormat()) << " and "
                                             << int(B.ImageFormat());
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return ::testing::AssertionFailure() << "sizes " << A.Width() << "x" << A.Height() << " and "
                                             << B.Width() << "x" << B.Height();
    if (A.XDpi() != B.XDpi() || A.YDpi() != B.YDpi())
        return ::testing::AssertionFailure() << "resolutions differ";
    // True-colour images carry no palette to compare.
    if (A.ImageFormat() != ifTrueColor && !(A.LogPalette == B.LogPalette))
        return ::testing::AssertionFailure() << "palettes differ";
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x) {
            // Palette formats compare by index, so two entries of the same colour at different
            // indices still count as different.
            const uint32_t a = A.ImageFormat() == ifTrueColor ? A.GetPixel(x, y) : A.GetPixelIndex(x, y);
            const uint32_t b = B.ImageFormat() == ifTrueColor ? B.GetPixel(x, y) : B.GetPixelIndex(x, y);
            if (a != b)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << std::hex
                                                     << a << " and " << b;
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult TProgressLog::RisesOnceTo100() const {
    // An empty log fails, as does one that does not start at 0 and end at 100.
    if (Percents.empty() || Percents.front() != 0 || Percents.back() != 100)
        return ::testing::AssertionFailure() << "does not run from 0 to 100";
    for (size_t i = 1; i < Percents.size(); ++i)
        if (Percents[i] <= Percents[i - 1])
            return ::testing::AssertionFailure() << "not rising at " << i;
    return ::testing::AssertionSuccess();
}
