// The transforms on a 6000 x 4000 photo-like picture (the resize up starts from
// 1500 x 1000). Times are for the transform alone; compare.sh times whole
// snapvane-cli runs against the peer tools.
#include "imaging/transforms/Transforms.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

// Smooth colour waves plus noise: many distinct colours, like a photograph.
void MakePhoto(TDibGraphic& G, int Width, int Height) {
    // Three bytes per pixel; the loop below writes bytes 2, 1 and 0 of each pixel from separate
    // waves.
    G.NewImage(Width, Height, ifTrueColor, nullptr, 96, 96);
    // A fixed seed makes the picture the same on every run, so timings can be compared between
    // runs.
    std::mt19937 random(7);
    for (int y = 0; y < Height; ++y) {
        uint8_t* p = G.ScanLine(y);
        for (int x = 0; x < Width; ++x, p += 3) {
            const double u = double(x) / Width, v = double(y) / Height;
            // noise lies in -6..6 and is shared by all three channels of a pixel. The clamp keeps
            // each sum in 0..255; a wave value of 252 with noise 6 gives 255.
            const int noise = int(random() % 13) - 6;
            auto channel = [&](double value) { return uint8_t(std::clamp(int(value) + noise, 0, 255)); };
            p[2] = channel(128 + 110 * std::sin(11.0 * u + 3.0 * v) * std::cos(7.0 * v));
            p[1] = channel(40 + 200 * v * (1 - u * 0.5) + 15 * std::sin(40.0 * u));
            p[0] = channel(128 + 100 * std::cos(19.0 * u * v + 1.0));
        }
    }
}

const TDibGraphic& Photo() {
    static TDibGraphic photo;
    // IsEmpty tells whether the static image has been painted yet. Painting happens on the first
    // call, before any timing loop.
    if (photo.IsEmpty())
        MakePhoto(photo, 6000, 4000);
    return photo;
}

const TDibGraphic& SmallPhoto() {
    static TDibGraphic photo;
    if (photo.IsEmpty())
        MakePhoto(photo, 1500, 1000);
    return photo;
}

void Run(benchmark::State& State, TImageTransform& T, const TDibGraphic& Source) {
    for (auto _ : State) {
        // A fresh result image in every iteration, so allocating the destination is part of each
        // timed transform.
        TDibGraphic dest;
        T.ApplyOnDest(Source, dest);
        benchmark::DoNotOptimize(dest.Bits());
    }
    // Items are source pixels, so items_per_second compares transforms on the same input. The
    // upscale counts its 1.5 MP source, not its 6 MP result.
    State.SetItemsProcessed(State.iterations() * int64_t(Source.Width()) * Source.Height());
}

void BM_Rotate90(benchmark::State& S) {
    TRotateTransform t;
    Run(S, t, Photo());
}
void BM_Rotate30(benchmark::State& S) {
    TRotateTransform t;
    t.Angle = 30;
    Run(S, t, Photo());
}
void BM_ResizeLanczos3Down(benchmark::State& S) {
    TResizeTransform t;
    t.Interpolated = true;
    t.Filter = 4;
    // Each side down to a quarter: 6000 x 4000 becomes 1500 x 1000.
    t.Width = 1500, t.Height = 1000;
    Run(S, t, Photo());
}
void BM_ResizeMitchellUp(benchmark::State& S) {
    TResizeTransform t;
    t.Interpolated = true;
    // Filter 5 is Mitchell in the Resize form's numbering, which runs from 0 Triangle to 5
    // Mitchell.
    t.Filter = 5;
    // Each side doubles from the 1500 x 1000 source.
    t.Width = 3000, t.Height = 2000;
    Run(S, t, SmallPhoto());
}
void BM_Sharpen(benchmark::State& S) {
    TSharpenTransform t;
    Run(S, t, Photo());
}
void BM_Gamma(benchmark::State& S) {
    TGammaTransform t;
    t.SetGamma(2.2);
    Run(S, t, Photo());
}
void BM_Grey(benchmark::State& S) {
    TConvertToGrayTransform t;
    Run(S, t, Photo());
}
void BM_Colors256Dither(benchmark::State& S) {
    TImageFormatTransform t;
    t.TargetFormat = ifColor256;
    Run(S, t, Photo());
}
void BM_Colors256NoDither(benchmark::State& S) {
    TImageFormatTransform t;
    t.TargetFormat = ifColor256;
    // Differs from BM_Colors256Dither only in setting Dither to false, so the pair isolates the
    // dithering work.
    t.Dither = false;
    Run(S, t, Photo());
}

} // namespace

// Each benchmark repeats until at least one second of timed work has passed.
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Rotate30)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ResizeLanczos3Down)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ResizeMitchellUp)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Sharpen)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Gamma)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Grey)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Colors256Dither)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Colors256NoDither)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
