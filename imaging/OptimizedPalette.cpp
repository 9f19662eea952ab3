#include "imaging/OptimizedPalette.h"

#include "imaging/DibGraphic.h"
#include "imaging/LvMisc.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kFarAway = 1073741824; // 2^30: "no useful candidate" and the sum's numerator

inline uint32_t KeyOf(uint8_t R, uint8_t G, uint8_t B) {
    return (uint32_t(B >> 3) << 10) | (uint32_t(G >> 3) << 5) | uint32_t(R >> 3);
}

struct TCandidate {
    uint8_t Blue, Green, Red;
};

inline int Distance2(const TCandidate& A, const TCandidate& B) {
    const int dr = A.Red - B.Red, dg = A.Green - B.Green, db = A.Blue - B.Blue;
    return dr * dr + dg * dg + db * db;
}

// Counts every pixel's 15-bit key, saturating at 65535. True-colour rows are read
// directly; palette formats go through the palette of each index (what GetPixel gives).
void CountKeys(const TDibGraphic& G, uint16_t* Histogram) {
    const int width = G.Width(), height = G.Height();
    if (G.ImageFormat() == ifTrueColor) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* p = G.ScanLine(y);
            for (int x = 0; x < width; ++x, p += 3) {
                uint16_t& counter = Histogram[KeyOf(p[2], p[1], p[0])];
                if (counter != 65535)
                    ++counter;
            }
        }
        return;
    }
    uint32_t keyOfIndex[256];
    for (int i = 0; i < 256; ++i) {
        const TPaletteEntry& e = G.LogPalette.palPalEntry[i];
        keyOfIndex[i] = KeyOf(e.peRed, e.peGreen, e.peBlue);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint16_t& counter = Histogram[keyOfIndex[G.GetPixelIndex(x, y) & 0xFF]];
            if (counter != 65535)
                ++counter;
        }
}

int ThresholdFor(int Distinct) {
    if (Distinct < 1250)
        return 2;
    if (Distinct < 2500)
        return 5;
    if (Distinct <= 4999)
        return 10;
    if (Distinct <= 9999)
        return 15;
    return 20;
}

} // namespace

void BuildOptimizedPalette(const TDibGraphic& Graphic, TLogPalette& Palette, int MaxColors,
                           int& LastPercent, const TLumivorProgressEvent& OnProgress) {
    MaxColors = Min(MaxColors, 256);
    if (MaxColors < 0)
        MaxColors = 0;

    auto histogram = std::make_unique<uint16_t[]>(32768);
    if (!Graphic.IsEmpty())
        CountKeys(Graphic, histogram.get());

    int distinct = 0;
    for (int key = 0; key < 32768; ++key)
        distinct += histogram[key] != 0;
    const int threshold = ThresholdFor(distinct);

    std::vector<TCandidate> candidates;
    candidates.reserve(static_cast<size_t>(distinct));
    for (uint32_t key = 0; key < 32768; ++key)
        if (histogram[key] > threshold)
            candidates.push_back({uint8_t(((key >> 10) & 31) * 8), uint8_t(((key >> 5) & 31) * 8),
                                  uint8_t((key & 31) * 8)});
    histogram.reset();
    const int count = static_cast<int>(candidates.size());

    if (count > MaxColors && MaxColors > 0) {
        // Farthest-point selection. S(p) is the wrapping 32-bit sum over the chosen
        // candidates q of 2^30 div dist²(q, p), or 2^30 for good once some dist² is 0.
        // Each choice adds one term to every remaining candidate, and wrapping addition
        // does not depend on order, so the running sums equal the full sums.
        const TCandidate white{255, 255, 255};
        int b = 0;
        for (int p = 1, best = Distance2(candidates[0], white); p < count; ++p)
            if (const int d = Distance2(candidates[p], white); d < best) {
                best = d;
                b = p;
            }
        std::vector<uint32_t> sums(static_cast<size_t>(count), 0);
        std::vector<uint8_t> coincides(static_cast<size_t>(count), 0);
        for (int i = 0; i < MaxColors; ++i) {
            LastPercent = FireProgress(nullptr, i, 0, LastPercent, MaxColors, OnProgress);
            std::swap(candidates[i], candidates[b]);
            std::swap(sums[i], sums[b]);
            std::swap(coincides[i], coincides[b]);

            const TCandidate chosen = candidates[i];
            b = i + 1;
            int32_t bestSum = kFarAway;
            for (int p = i + 1; p < count; ++p) {
                if (!coincides[p]) {
                    const int d = Distance2(chosen, candidates[p]);
                    if (d == 0)
                        coincides[p] = 1;
                    else
                        sums[p] += static_cast<uint32_t>(kFarAway / d);
                }
                const int32_t s = coincides[p] ? kFarAway : static_cast<int32_t>(sums[p]);
                if (s < bestSum) {
                    bestSum = s;
                    b = p;
                }
            }
        }
    }

    Palette = TLogPalette{};
    Palette.palVersion = kPaletteVersion;
    Palette.palNumEntries = static_cast<uint16_t>(MaxColors);
    for (int l = 0; l < MaxColors && l < count; ++l)
        Palette.palPalEntry[l] = {candidates[l].Red, candidates[l].Green, candidates[l].Blue, 0};
}
