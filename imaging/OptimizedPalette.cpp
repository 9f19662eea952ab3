#include "imaging/OptimizedPalette.h"

#include "imaging/DibGraphic.h"
#include "imaging/LvMisc.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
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

// Candidate components are multiples of 8, so every squared distance is 64 times a
// sum of three squares of 5-bit differences (at most 3 * 31^2): the quotients
// 2^30 div dist^2 fit a small table.
constexpr int kMaxReducedDistance = 3 * 31 * 31;

const uint32_t* QuotientTable() {
    static const auto table = [] {
        std::vector<uint32_t> q(kMaxReducedDistance + 1, 0);
        for (int d = 1; d <= kMaxReducedDistance; ++d)
            q[static_cast<size_t>(d)] = static_cast<uint32_t>(kFarAway / (64 * d));
        return q;
    }();
    return table.data();
}

constexpr int kTables = 2;

// The key of a pixel from a little-endian word holding its blue, green and red bytes
// (and one byte beyond, ignored).
inline uint32_t KeyOfWord(uint32_t Word) {
    return ((Word << 7) & 0x7C00) | ((Word >> 6) & 0x3E0) | ((Word >> 19) & 0x1F);
}

// Counts the keys of true-colour rows [First, Last) into two tables of 32768
// counters. Neighbouring pixels go to different tables so that runs of one colour,
// common in photos, wait less on the previous increment of the same counter. The
// last pixel of a row is read bytewise so no read passes the end of the buffer.
void CountTrueColorRows(const TDibGraphic& G, int First, int Last, uint32_t* Counts) {
    uint32_t* even = Counts;
    uint32_t* odd = Counts + 32768;
    const int width = G.Width();
    for (int y = First; y < Last; ++y) {
        const uint8_t* p = G.ScanLine(y);
        int x = 0;
        for (; x + 2 < width; x += 2, p += 6) {
            uint32_t a, b;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + 3, 4);
            ++even[KeyOfWord(a)];
            ++odd[KeyOfWord(b)];
        }
        for (; x < width; ++x, p += 3)
            ++even[KeyOf(p[2], p[1], p[0])];
    }
}

// Counts every pixel's 15-bit key, saturating at 65535. Counting into wide counters
// and clamping at the end gives the same table as saturating each increment, since
// counts only grow. True-colour images are counted directly from their rows, on two
// threads when large; palette formats go through the palette colour of each index
// (what GetPixel gives).
void CountKeys(const TDibGraphic& G, uint16_t* Histogram) {
    const int width = G.Width(), height = G.Height();
    std::vector<uint32_t> counts(kTables * 32768, 0);
    if (G.ImageFormat() == ifTrueColor) {
        if (int64_t(width) * height >= (1 << 20) && height >= 2) {
            std::vector<uint32_t> second(kTables * 32768, 0);
            const int middle = height / 2;
            std::thread helper(CountTrueColorRows, std::cref(G), middle, height, second.data());
            CountTrueColorRows(G, 0, middle, counts.data());
            helper.join();
            for (size_t i = 0; i < counts.size(); ++i)
                counts[i] += second[i];
        } else {
            CountTrueColorRows(G, 0, height, counts.data());
        }
    } else {
        uint32_t keyOfIndex[256];
        for (int i = 0; i < 256; ++i) {
            const TPaletteEntry& e = G.LogPalette.palPalEntry[i];
            keyOfIndex[i] = KeyOf(e.peRed, e.peGreen, e.peBlue);
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ++counts[keyOfIndex[G.GetPixelIndex(x, y) & 0xFF]];
    }
    for (int key = 0; key < 32768; ++key) {
        uint32_t total = 0;
        for (int t = 0; t < kTables; ++t)
            total += counts[static_cast<size_t>(t * 32768 + key)];
        Histogram[key] = static_cast<uint16_t>(std::min<uint32_t>(total, 65535));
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
        const uint32_t* quotient = QuotientTable();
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
                    const int d = Distance2(chosen, candidates[p]) >> 6;
                    if (d == 0)
                        coincides[p] = 1;
                    else
                        sums[p] += quotient[d];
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
