#include "ReferencePalette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

void ReferenceOptimizedPalette(const TDibGraphic& G, TLogPalette& Palette, int MaxColors) {
    MaxColors = std::min(MaxColors, 256);
    std::vector<uint16_t> histogram(32768, 0);
    for (int y = 0; y < G.Height(); ++y)
        for (int x = 0; x < G.Width(); ++x) {
            const TColor c = G.GetPixel(x, y);
            const uint32_t key = ((BlueOf(c) >> 3) << 10) | ((GreenOf(c) >> 3) << 5) | (RedOf(c) >> 3);
            if (histogram[key] != 65535)
                ++histogram[key];
        }
    int distinct = 0;
    for (uint16_t n : histogram)
        distinct += n >= 1;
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
    if (k > MaxColors) {
        int b = 0;
        for (int p = 0; p < k; ++p)
            if (d2(cand[p], {255, 255, 255}) < d2(cand[b], {255, 255, 255}))
                b = p;
        for (int i = 0; i < MaxColors; ++i) {
            std::swap(cand[i], cand[b]);
            b = i + 1;
            int32_t best = 1073741824;
            for (int p = i + 1; p < k; ++p) {
                uint32_t s = 0;
                bool zero = false;
                for (int q = 0; q <= i; ++q) {
                    const int d = d2(cand[q], cand[p]);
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
    Palette = TLogPalette{};
    Palette.palVersion = 0x300;
    Palette.palNumEntries = static_cast<uint16_t>(MaxColors);
    for (int l = 0; l < MaxColors && l < k; ++l)
        Palette.palPalEntry[l] = {uint8_t(cand[l].r), uint8_t(cand[l].g), uint8_t(cand[l].b), 0};
}

void PaintPhotoLike(TDibGraphic& G, int Width, int Height, unsigned Seed) {
    G.NewImage(Width, Height, ifTrueColor, nullptr, 96, 96);
    std::mt19937 random(Seed);
    std::normal_distribution<double> noise(0.0, 6.0);
    struct Blob { double x, y, r; double cr, cg, cb; };
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Blob> blobs;
    for (int i = 0; i < 6; ++i)
        blobs.push_back({unit(random) * Width, unit(random) * Height,
                         (0.1 + 0.3 * unit(random)) * std::min(Width, Height),
                         255 * unit(random), 255 * unit(random), 255 * unit(random)});
    for (int y = 0; y < Height; ++y) {
        uint8_t* row = G.ScanLine(y);
        for (int x = 0; x < Width; ++x) {
            double r = 40 + 150.0 * y / Height, g = 90 + 100.0 * x / Width, b = 200 - 120.0 * y / Height;
            for (const Blob& blob : blobs) {
                const double d = std::hypot(x - blob.x, y - blob.y) / blob.r;
                const double w = std::exp(-d * d);
                r = r * (1 - w) + blob.cr * w;
                g = g * (1 - w) + blob.cg * w;
                b = b * (1 - w) + blob.cb * w;
            }
            auto clamp = [&](double v) { return uint8_t(std::clamp(v + noise(random), 0.0, 255.0)); };
            row[3 * x] = clamp(b);
            row[3 * x + 1] = clamp(g);
            row[3 * x + 2] = clamp(r);
        }
    }
}
