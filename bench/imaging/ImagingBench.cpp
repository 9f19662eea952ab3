// Speed of the in-memory image: palette building against the plain definition,
// and bulk and per-pixel access in every format at 6000 x 4000 (24 MP).
//
//   imaging_bench                         run the benchmarks
//   imaging_bench --write-photo FILE.ppm  write the photo-like test picture and exit
#include "ReferencePalette.h"

#include "imaging/DibGraphic.h"
#include "imaging/OptimizedPalette.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

const TDibGraphic& Photo() {
    // Painted once, on the first call, and shared by every benchmark. Each benchmark calls Photo
    // before its timing loop, so the 24 MP painting is never timed.
    static const std::unique_ptr<TDibGraphic> photo = [] {
        auto g = std::make_unique<TDibGraphic>();
        PaintPhotoLike(*g, kWidth, kHeight, 2026);
        return g;
    }();
    return *photo;
}

void BM_BuildOptimizedPalette(benchmark::State& state) {
    const TDibGraphic& photo = Photo();
    TLogPalette palette;
    for (auto _ : state) {
        // last is set to 255 again on every pass, so each call starts from the same input.
        int last = 255;
        BuildOptimizedPalette(photo, palette, 256, last, nullptr);
        benchmark::DoNotOptimize(palette);
    }
}
BENCHMARK(BM_BuildOptimizedPalette)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ReferenceOptimizedPalette(benchmark::State& state) {
    const TDibGraphic& photo = Photo();
    TLogPalette palette;
    for (auto _ : state) {
        ReferenceOptimizedPalette(photo, palette, 256);
        benchmark::DoNotOptimize(palette);
    }
}
// Iterations(1) times one pass of the plain definition; the result is a single measurement, not an
// average.
BENCHMARK(BM_ReferenceOptimizedPalette)->Unit(benchmark::kMillisecond)->Iterations(1);

TDibGraphic& Target(int Format) {
    // One image per TImageFormat value, indexed 0 to 5 to match DenseRange(0, 5). Each is created
    // blank on first request and then reused, so later benchmarks see the pixels that earlier ones
    // wrote.
    static std::unique_ptr<TDibGraphic> images[6];
    if (!images[Format]) {
        images[Format] = std::make_unique<TDibGraphic>();
        images[Format]->NewImage(kWidth, kHeight, static_cast<TImageFormat>(Format), nullptr, 96, 96);
    }
    return *images[Format];
}

void SetPerPixel(benchmark::State& state) {
    // kIsRate divides the pixel count by elapsed time, and kInvert turns that into time per pixel.
    // For 24,000,000 pixels at 12 ms per iteration this reads 0.5 ns.
    state.counters["ns/pixel"] = benchmark::Counter(
        double(kWidth) * kHeight * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Fill(benchmark::State& state) {
    TDibGraphic& g = Target(static_cast<int>(state.range(0)));
    for (auto _ : state)
        g.Fill(0x336699);
    SetPerPixel(state);
}
BENCHMARK(BM_Fill)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_CopyImage(benchmark::State& state) {
    TDibGraphic& source = Target(static_cast<int>(state.range(0)));
    TDibGraphic copy;
    // copy is declared outside the loop, so every iteration after the first copies into an image
    // that already exists.
    for (auto _ : state)
        copy.CopyImage(source);
    SetPerPixel(state);
}
BENCHMARK(BM_CopyImage)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_GetSetPixelSweep(benchmark::State& state) {
    TDibGraphic& g = Target(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                g.SetPixel(x, y, g.GetPixel(x, y) ^ 0x010101);
    }
    SetPerPixel(state);
}
BENCHMARK(BM_GetSetPixelSweep)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

bool WritePhoto(const char* FileName) {
    const TDibGraphic& photo = Photo();
    FILE* file = std::fopen(FileName, "wb");
    if (!file)
        return false;
    // Binary PPM header: the magic, the width and height, and the maximum sample value.
    std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
    std::unique_ptr<uint8_t[]> row(new uint8_t[kWidth * 3]);
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* p = photo.ScanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            // The scan line holds three bytes per pixel with red last. PPM wants red first, so
            // bytes 0 and 2 swap.
            row[3 * x] = p[3 * x + 2];
            row[3 * x + 1] = p[3 * x + 1];
            row[3 * x + 2] = p[3 * x];
        }
        std::fwrite(row.get(), 3, kWidth, file);
    }
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    // The write-photo mode is handled before benchmark::Initialize, so in that mode no benchmark
    // runs.
    if (argc == 3 && std::strcmp(argv[1], "--write-photo") == 0)
        return WritePhoto(argv[2]) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
