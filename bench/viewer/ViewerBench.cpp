// Speed and memory of the image viewer on a 6000 x 4000 true-colour JPEG shown in a
// 1280 x 1024 scroll box: decoding alone, loading to the first paint, zoom changes,
// one scroll step, and the peak memory of a fresh process that loads and shows the
// picture. Painting runs on the offscreen platform; every case that paints checks
// that the display image really received a paint event.
//
//   viewer_bench                               run the benchmarks
//   viewer_bench --write-jpeg FILE.jpg         write the test photo and exit
//   viewer_bench --time-zoom FILE.jpg          print "fullpage 37 100" zoom-change
//                                              milliseconds (best of five) and exit
//   viewer_bench --rss-child FILE.jpg MODE     (internal) load and show FILE in a fresh
//                                              process; prints "baseline_kb peak_kb"
#include "ReferencePalette.h"

#include "imaging/DibGraphic.h"
#include "imaging/Stream.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/JpegGraphic.h"
#include "imaging/transforms/ResizeTransform.h"
#include "viewer/DisplayImage.h"
#include "viewer/ImageScrollBox.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWidget>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kViewWidth = 1280;
constexpr int kViewHeight = 1024;
constexpr double kDecodedBytes = double(kWidth) * kHeight * 3;

std::string g_JpegFile;
std::string g_Self;

using TClock = std::chrono::steady_clock;

double MillisecondsSince(TClock::time_point Start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

void WriteTestJpeg(const std::string& FileName) {
    TJpegGraphic jpeg;
    PaintPhotoLike(jpeg, kWidth, kHeight, 2026);
    jpeg.Quality = 90;
    TFileStream stream(FileName, fmCreate);
    jpeg.SaveToStream(stream);
}

// Counts the paint events of one widget and the pixels they asked for.
class TPaintCounter : public QObject {
public:
    int Events = 0;
    int64_t Pixels = 0;
    void Reset() { Events = 0, Pixels = 0; }

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) {
            ++Events;
            for (const QRect& r : static_cast<QPaintEvent*>(Event)->region())
                Pixels += int64_t(r.width()) * r.height();
        }
        return false;
    }
};

// The shown window holding one scroll box that fills it.
struct TViewer {
    QWidget Window;
    TImageScrollBox* Box;
    TPaintCounter Paints;
    int Redraws = 0;

    TViewer() {
        Window.resize(kViewWidth, kViewHeight);
        Box = new TImageScrollBox(&Window);
        Box->setGeometry(0, 0, kViewWidth, kViewHeight);
        Box->DisplayImage().installEventFilter(&Paints);
        Box->OnRedraw = [this](TDibGraphic&) { ++Redraws; };
        Window.show();
        QApplication::processEvents();
    }
    // What the user would see next: the picture painted now, not at the next turn of
    // the event loop. The display image is asked directly: it covers the viewport as
    // an opaque child, and a repaint of the window or the viewport leaves such a child
    // alone unless it is dirty itself. Qt also turns a repaint that follows the last
    // flush within one frame period into a posted update request; delivering the
    // pending requests here paints just the same.
    void Paint() {
        Box->DisplayImage().repaint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
};

// Marks the run as failed when the display image was not painted since Reset.
bool CheckPainted(benchmark::State& State, TViewer& Viewer) {
    if (Viewer.Paints.Events > 0)
        return true;
    State.SkipWithError("the display image received no paint event");
    return false;
}

void BM_JpegDecode(benchmark::State& State) {
    for (auto _ : State) {
        std::unique_ptr<TDibGraphic> graphic = LoadGraphicFromFile(g_JpegFile);
        benchmark::DoNotOptimize(graphic->ScanLine(0));
    }
    State.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight * 1e-6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// LoadPage, then the synchronous paint. Argument: 0 = the viewer's default zoom
// (original size), 1 = Full Page.
void BM_LoadPageFirstPaint(benchmark::State& State) {
    TViewer viewer;
    if (State.range(0) == 1)
        viewer.Box->SetZoomMode(zmFullPage);
    for (auto _ : State) {
        viewer.Paints.Reset();
        viewer.Box->LoadPage(g_JpegFile, 1);
        viewer.Paint();
        if (!CheckPainted(State, viewer))
            break;
    }
    State.counters["painted_px"] = double(viewer.Paints.Pixels);
    State.counters["zoom_%"] = viewer.Box->ZoomPercent();
}
BENCHMARK(BM_LoadPageFirstPaint)
    ->ArgName("fullpage")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

enum TZoomStep { zsFullPage, zs37, zs100 };

void ApplyZoomStep(TImageScrollBox& Box, int Step) {
    switch (Step) {
    case zsFullPage:
        Box.SetZoomMode(zmFullPage);
        break;
    case zs37:
        Box.SetZoomPercent(37);
        break;
    default:
        Box.SetZoomPercent(100);
        break;
    }
}

// One step of the cycle Full Page -> 37 % -> 100 % -> Full Page, with its paint; the
// step before it is taken untimed, so each case starts from the zoom the user had.
void BM_ZoomChange(benchmark::State& State) {
    const int step = static_cast<int>(State.range(0));
    TViewer viewer;
    viewer.Box->LoadPage(g_JpegFile, 1);
    for (auto _ : State) {
        ApplyZoomStep(*viewer.Box, (step + 2) % 3);
        viewer.Paint();
        viewer.Paints.Reset();
        viewer.Redraws = 0;
        const TClock::time_point start = TClock::now();
        ApplyZoomStep(*viewer.Box, step);
        viewer.Paint();
        State.SetIterationTime(MillisecondsSince(start) / 1000);
        if (!CheckPainted(State, viewer))
            break;
        if (viewer.Redraws == 0) {
            State.SkipWithError("the zoom did not change");
            break;
        }
    }
    State.counters["zoom_%"] = viewer.Box->ZoomPercent();
    State.counters["display_w"] = viewer.Box->DisplayedGraphic().Width();
    State.counters["display_h"] = viewer.Box->DisplayedGraphic().Height();
}
BENCHMARK(BM_ZoomChange)
    ->ArgName("step") // 0 = Full Page, 1 = 37 %, 2 = 100 %
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3);

// The parts of a zoom change on their own: the nearest-neighbour resampling the
// viewer runs (same transform settings as the scroll box) ...
void BM_ZoomResampleOnly(benchmark::State& State) {
    static const std::unique_ptr<TDibGraphic> source = LoadGraphicFromFile(g_JpegFile);
    const double zoom = State.range(0) == 0
                            ? std::min(double(kViewWidth) / kWidth, double(kViewHeight) / kHeight)
                            : State.range(0) / 100.0;
    TResizeTransform resize;
    resize.Width = std::max(1, int(kWidth * zoom));
    resize.Height = std::max(1, int(kHeight * zoom));
    resize.OverrideDestFormat = true;
    resize.DestFormat = ifTrueColor;
    TDibGraphic dest;
    for (auto _ : State) {
        resize.ApplyOnDest(*source, dest);
        benchmark::DoNotOptimize(dest.ScanLine(0));
    }
    State.counters["display_w"] = resize.Width;
    State.counters["display_h"] = resize.Height;
}
BENCHMARK(BM_ZoomResampleOnly)
    ->ArgName("percent") // 0 = Full Page
    ->Arg(0)
    ->Arg(37)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

// ... and one full paint of the window with nothing changed.
void BM_RepaintOnly(benchmark::State& State) {
    TViewer viewer;
    viewer.Box->LoadPage(g_JpegFile, 1);
    for (auto _ : State) {
        viewer.Paints.Reset();
        viewer.Paint();
        if (!CheckPainted(State, viewer))
            break;
    }
    State.counters["painted_px"] = double(viewer.Paints.Pixels);
}
BENCHMARK(BM_RepaintOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// One 40-pixel step to the right at 100 %, then the paint. Argument 0: the paint Qt
// itself would do next (the pending update delivered by processEvents: the moved
// picture plus the strip that came into view); 1: a synchronous repaint of the whole
// window. Either way the display graphic must stay as it was: no resampling.
void BM_ScrollStep(benchmark::State& State) {
    const bool fullRepaint = State.range(0) == 1;
    TViewer viewer;
    viewer.Box->LoadPage(g_JpegFile, 1);
    viewer.Box->SetZoomPercent(100);
    viewer.Paint();
    QScrollBar* bar = viewer.Box->horizontalScrollBar();
    const uint8_t* pixels = viewer.Box->DisplayedGraphic().ScanLine(0);
    int64_t painted = 0;
    for (auto _ : State) {
        if (viewer.Box->HorzScrollPosition() + 40 > bar->maximum()) {
            viewer.Box->SetHorzScrollPosition(0);
            viewer.Paint();
            QApplication::processEvents();
        }
        viewer.Paints.Reset();
        viewer.Redraws = 0;
        const TClock::time_point start = TClock::now();
        viewer.Box->SetHorzScrollPosition(viewer.Box->HorzScrollPosition() + 40);
        if (fullRepaint)
            viewer.Paint();
        else
            QApplication::processEvents();
        State.SetIterationTime(MillisecondsSince(start) / 1000);
        if (!CheckPainted(State, viewer))
            break;
        if (viewer.Redraws != 0 || viewer.Box->DisplayedGraphic().ScanLine(0) != pixels) {
            State.SkipWithError("scrolling rebuilt the display graphic");
            break;
        }
        painted += viewer.Paints.Pixels;
    }
    State.counters["painted_px/step"] =
        State.iterations() ? double(painted) / double(State.iterations()) : 0.0;
}
BENCHMARK(BM_ScrollStep)
    ->ArgName("full_repaint")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2);

// ---- peak memory, measured in a fresh process

// The child: baseline after Qt and the empty window are up, then the peak after
// loading and showing the picture (or after decoding alone, MODE "decode").
int RssChild(const std::string& FileName, const std::string& Mode) {
    auto peakKb = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return long(usage.ru_maxrss);
    };
    if (Mode == "decode") {
        const long baseline = peakKb();
        std::unique_ptr<TDibGraphic> graphic = LoadGraphicFromFile(FileName);
        benchmark::DoNotOptimize(graphic->ScanLine(0));
        std::printf("%ld %ld\n", baseline, peakKb());
        return 0;
    }
    TViewer viewer;
    if (Mode == "fullpage")
        viewer.Box->SetZoomMode(zmFullPage);
    viewer.Paint();
    const long baseline = peakKb();
    viewer.Box->LoadPage(FileName, 1);
    viewer.Paint();
    if (viewer.Paints.Events == 0)
        return 2;
    std::printf("%ld %ld\n", baseline, peakKb());
    return 0;
}

void BM_PeakMemory(benchmark::State& State) {
    static const char* const kModes[] = {"decode", "original", "fullpage"};
    const char* mode = kModes[State.range(0)];
    long baseline = 0, peak = 0;
    for (auto _ : State) {
        const std::string command = "'" + g_Self + "' --rss-child '" + g_JpegFile + "' " + mode;
        FILE* child = popen(command.c_str(), "r");
        if (!child || std::fscanf(child, "%ld %ld", &baseline, &peak) != 2) {
            if (child)
                pclose(child);
            State.SkipWithError("the measuring process failed");
            return;
        }
        pclose(child);
    }
    State.counters["peak_MB"] = double(peak) / 1024;
    State.counters["growth_MB"] = double(peak - baseline) / 1024;
    State.counters["growth/decoded"] = double(peak - baseline) * 1024 / kDecodedBytes;
    State.counters["peak/decoded"] = double(peak) * 1024 / kDecodedBytes;
}
BENCHMARK(BM_PeakMemory)
    ->ArgName("mode") // 0 = decode alone, 1 = viewer at 100 %, 2 = viewer at Full Page
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Zoom-change times for the comparison script: the best of five of each step.
void PrintZoomTimes() {
    TViewer viewer;
    viewer.Box->LoadPage(g_JpegFile, 1);
    double best[3] = {1e300, 1e300, 1e300};
    for (int round = 0; round < 5; ++round)
        for (int step = 0; step < 3; ++step) {
            const TClock::time_point start = TClock::now();
            ApplyZoomStep(*viewer.Box, step);
            viewer.Paint();
            best[step] = std::min(best[step], MillisecondsSince(start));
        }
    std::printf("%.2f %.2f %.2f\n", best[0], best[1], best[2]);
}

std::string SelfPath(const char* Argv0) {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return Argv0;
    buffer[n] = 0;
    return buffer;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    RegisterProgramFormats();
    if (argc >= 3 && std::strcmp(argv[1], "--write-jpeg") == 0) {
        WriteTestJpeg(argv[2]);
        return 0;
    }
    QApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--rss-child") == 0)
        return RssChild(argv[2], argv[3]);
    if (argc >= 3 && std::strcmp(argv[1], "--time-zoom") == 0) {
        g_JpegFile = argv[2];
        PrintZoomTimes();
        return 0;
    }

    g_Self = SelfPath(argv[0]);
    char directory[] = "/tmp/viewer-bench.XXXXXX";
    if (!mkdtemp(directory)) {
        std::perror("mkdtemp");
        return 1;
    }
    g_JpegFile = std::string(directory) + "/photo.jpg";
    WriteTestJpeg(g_JpegFile);

    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("image", "6000 x 4000 true-colour JPEG, quality 90");
    benchmark::AddCustomContext("view", "1280 x 1024, offscreen platform");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::remove(g_JpegFile.c_str());
    rmdir(directory);
    return 0;
}
