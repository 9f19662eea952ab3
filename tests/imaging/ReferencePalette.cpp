/*
 * Implements the two test helpers declared in ReferencePalette.h: a direct palette selector used
 * as the expected answer, and a seeded generator of photo-like true-colour pictures. The selector
 * counts pixels in a 15-bit colour histogram and keeps cells seen more often than a threshold that
 * rises with the number of distinct cells. If more cells remain than MaxColors, it picks greedily,
 * starting nearest white. The generator mixes soft random blobs over gradients on a coarse grid,
 * enlarges that grid bilinearly, and adds texture and noise, so the same seed always gives the
 * same picture.
 */
#include "ReferencePalette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

void ReferenceOptimizedPalette(const TDibGraphic& G, TLogPalette& Palette, int MaxColors) {
    MaxColors = std::min(MaxColors, 256);
    // 32768 cells hold 5 bits each of red, green and blue.
    std::vector<uint16_t> histogram(32768, 0);
    for (int y = 0; y < G.Height(); ++y)
        for (int x = 0; x < G.Width(); ++x) {
            const TColor c = G.GetPixel(x, y);
            // The low 3 bits of each component are dropped. Blue takes key bits 10 to 14, green
            // bits 5 to 9 and red bits 0 to 4.
            const uint32_t key = ((BlueOf(c) >> 3) << 10) | ((GreenOf(c) >> 3) << 5) | (RedOf(c) >> 3);
            // Counts saturate at 65535 instead of wrapping to 0.
            if (histogram[key] != 65535)
                ++histogram[key];
        }
    int distinct = 0;
    for (uint16_t n : histogram)
        distinct += n >= 1;
    // For example, 3000 distinct cells gives t = 10, so a cell needs at least 11 pixels to become
    // a candidate.
    const int t = distinct < 1250 ? 2 : distinct < 2500 ? 5 : distinct <= 4999 ? 10
                : distinct <= 9999 ? 15 : 20;
    struct C { int r, g, b; };
    std::vector<C> cand;
    for (int key = 0; key < 32768; ++key)
        if (histogram[key] > t)
            cand.push_back({(key & 31) * 8, ((key >> 5) & 31) * 8, ((key >> 10) & 31) * 8});
    const int k = static_cast<int>(cand.size());
    auto d2 = [](const C& a, const C& b) {
        return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
    };
    // With MaxColors or fewer candidates nothing is selected, and the candidates stay in key
    // order.
    if (k > MaxColors) {
        int b = 0;
        for (int p = 0; p < k; ++p)
            if (d2(cand[p], {255, 255, 255}) < d2(cand[b], {255, 255, 255}))
                b = p;
        // Step i swaps the current pick into slot i, then scores every later candidate against
        // slots 0 to i. The score adds 2^30 / d for each chosen colour, so the lowest sum is the
        // candidate farthest from the chosen set. For example, a squared distance of 1024 adds
        // 1048576.
        for (int i = 0; i < MaxColors; ++i) {
            std::swap(cand[i], cand[b]);
            b = i + 1;
            // A candidate must score below 2^30 to be picked. When none does, b stays at i + 1.
            int32_t best = 1073741824;
            for (int p = i + 1; p < k; ++p) {
                uint32_t s = 0;
                bool zero = false;
                for (int q = 0; q <= i; ++q) {
                    const int d = d2(cand[q], cand[p]);
                    // A candidate that equals a chosen colour gets the full 2^30, which can never
                    // beat the starting best.
                    if (d == 0) {
                        zero = true;
                        break;
                    }
                    s += static_cast<uint32_t>(1073741824 / d);
                }
                const int32_t sum = zero ? 1073741824 : static_cast<int32_t>(s);
                if (sum < best) {
                    best = sum;
                    b = p;
                }
            }
        }
    }
    // palNumEntries is always MaxColors. When there are fewer candidates, the remaining entries
    // keep the zeros from this reset.
    Palette = TLogPalette{};
    Palette.palVersion = 0x300;
    Palette.palNumEntries = static_cast<uint16_t>(MaxColors);
    for (int l = 0; l < MaxColors && l < k; ++l)
        Palette.palPalEntry[l] = {uint8_t(cand[l].r), uint8_t(cand[l].g), uint8_t(cand[l].b), 0};
}

void PaintPhotoLike(TDibGraphic& G, int Width, int Height, unsigned Seed) {
    G.NewImage(Width, Height, ifTrueColor, nullptr, 96, 96);
    // A coarse scene of soft coloured shapes over gradients, enlarged bilinearly,
    // with fine texture and sensor-like noise on top.
    const int cw = std::max(2, Width / 8), ch = std::max(2, Height / 8);
    std::mt19937 random(Seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Blob { double x, y, r, cr, cg, cb; };
    std::vector<Blob> blobs;
    // There are 40 blobs, each with a random centre, a radius of 5 to 30 percent of the smaller
    // grid side and a random colour.
    for (int i = 0; i < 40; ++i)
        blobs.push_back({unit(random) * cw, unit(random) * ch,
                         (0.05 + 0.25 * unit(random)) * std::min(cw, ch), 255 * unit(random),
                         255 * unit(random), 255 * unit(random)});
    std::vector<float> coarse(static_cast<size_t>(cw) * ch * 3);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            double r = 40 + 150.0 * y / ch, g = 90 + 100.0 * x / cw, b = 200 - 120.0 * y / ch;
            for (const Blob& blob : blobs) {
                const double d = std::hypot(x - blob.x, y - blob.y) / blob.r;
                // The weight is Gaussian in distance over radius, about 0.37 at one radius. Blobs
                // blend in order, so later ones cover earlier ones.
                const double w = std::exp(-d * d);
                r = r * (1 - w) + blob.cr * w;
                g = g * (1 - w) + blob.cg * w;
                b = b * (1 - w) + blob.cb * w;
            }
            float* c = &coarse[(static_cast<size_t>(y) * cw + x) * 3];
            c[0] = float(r), c[1] = float(g), c[2] = float(b);
        }
    // The noise uses its own linear congruential state seeded from Seed, independent of the
    // Mersenne Twister used for the blobs.
    uint32_t state = Seed * 2654435761u + 1;
    auto noise = [&] { // roughly -12..12, centred
        state = state * 1664525u + 1013904223u;
        // Two values of 0 to 12 minus 12 give -12 to 12, with middle values more likely.
        return int((state >> 24) % 13) + int((state >> 16) % 13) - 12;
    };
    for (int y = 0; y < Height; ++y) {
        uint8_t* row = G.ScanLine(y);
        const double fy = std::min(double(ch - 1), y / 8.0);
        // y0 is capped at ch - 2 so that y0 + 1 stays inside the grid, and ty can then reach 1 at
        // the bottom edge. For example, with ch = 6 and y = 47: fy = 5, y0 = 4 and ty = 1.
        const int y0 = std::min(int(fy), ch - 2);
        const double ty = fy - y0;
        for (int x = 0; x < Width; ++x) {
            const double fx = std::min(double(cw - 1), x / 8.0);
            const int x0 = std::min(int(fx), cw - 2);
            const double tx = fx - x0;
            const double texture = 10 * std::sin(x * 0.37) * std::sin(y * 0.23);
            for (int k = 0; k < 3; ++k) {
                auto at = [&](int xx, int yy) { return coarse[(static_cast<size_t>(yy) * cw + xx) * 3 + k]; };
                const double v = (at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx) * (1 - ty) +
                                 (at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx) * ty;
                // Channel k is written at offset 2 - k, so each pixel is stored blue, green, red.
                // The sum is clamped to 0 to 255 before narrowing.
                row[3 * x + 2 - k] = uint8_t(std::clamp(v + texture + noise(), 0.0, 255.0));
            }
        }
    }
}
