// MS Video 1: our encoder against libavcodec's on the same 1920 x 1080 frames, for speed
// (frames per second), quality (PSNR after libavcodec's decoder) and size.
//
//   build/release/bench/recorder/recorder_bench
//
// Two kinds of content: a desktop with windows, text and a moving window; and a photo-like
// picture scrolling by 4 rows a frame, where nearly every block changes.
#include "platform/ScreenGrabber.h"
#include "recorder/Frame.h"
#include "recorder/avi/Msvc1Encoder.h"
#include "tests/recorder/AvReference.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>
#include <map>
#include <random>

using namespace recorder;
using testing_recorder::TDib;

namespace {

// The encoders cycle through the same 24 frames of 1920 x 1080, however many iterations run.
constexpr int kWidth = 1920, kHeight = 1080, kFrames = 24;

void FillRect(TDib& Dib, int X, int Y, int W, int H, uint32_t Rgb) {
    // The loops clip to the picture, so a rectangle may reach past any edge.
    for (int y = std::max(Y, 0); y < std::min(Y + H, Dib.Height); ++y)
        for (int x = std::max(X, 0); x < std::min(X + W, Dib.Width); ++x)
            Dib.Set(x, y, Rgb);
}

// Draws fake text with a 16-pixel line pitch. Glyphs are 11 rows tall and advance 5 to 8 pixels,
// with ink up to one pixel narrower than the advance. About one ink pixel in three is set dark,
// and about one glyph in seven is followed by a 6-pixel gap. The same Seed always gives the same
// text.
void Text(TDib& Dib, int X, int Y, int W, int Lines, uint32_t Seed) {
    std::mt19937 random(Seed);
    for (int line = 0; line < Lines; ++line)
        for (int x = X; x < X + W;) {
            const int glyph = 5 + int(random() % 4);
            for (int gy = 0; gy < 11; ++gy)
                for (int gx = 0; gx < glyph - 1; ++gx)
                    if (random() % 3 == 0)
                        Dib.Set(std::min(x + gx, Dib.Width - 1), Y + line * 16 + gy, 0x101010);
            x += glyph + (random() % 7 == 0 ? 6 : 0);
        }
}

std::vector<TDib> ScreenFrames() {
    TDib desktop(kWidth, kHeight);
    FillRect(desktop, 0, 0, kWidth, kHeight, 0x3a6ea5);
    FillRect(desktop, 0, kHeight - 40, kWidth, 40, 0xc0c0c0);
    FillRect(desktop, 120, 80, 900, 700, 0xffffff);
    FillRect(desktop, 120, 80, 900, 24, 0x000080);
    Text(desktop, 140, 120, 860, 38, 1);
    FillRect(desktop, 1100, 200, 700, 600, 0xf0f0f0);
    FillRect(desktop, 1100, 200, 700, 24, 0x808080);
    Text(desktop, 1120, 240, 660, 30, 2);
    std::vector<TDib> frames;
    for (int i = 0; i < kFrames; ++i) {
        // Each frame starts from a copy of the static desktop, so changes do not pile up from
        // frame to frame.
        TDib frame = desktop;
        // A dragged window and a typing line.
        FillRect(frame, 300 + i * 12, 400 + i * 5, 420, 300, 0xe0e0e0);
        FillRect(frame, 300 + i * 12, 400 + i * 5, 420, 24, 0x000080);
        Text(frame, 310 + i * 12, 440 + i * 5, 400, 14, 3);
        // The typing line sits just below the first window's 38 text lines and grows 30 pixels
        // wider each frame. It reuses seed 4, so the glyphs drawn earlier come out the same and
        // only new ones appear at the end.
        Text(frame, 140, 120 + 38 * 16, 40 + i * 30, 1, 4);
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::vector<TDib> PhotoFrames() {
    // The source is 96 rows taller than a frame (24 frames x 4 rows). Frame 23 reads rows 92 to
    // 1171 and stays inside 1176.
    const int tall = kHeight + kFrames * 4;
    std::vector<uint32_t> photo(size_t(kWidth) * tall);
    std::mt19937 random(5);
    for (int y = 0; y < tall; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Smooth shapes, fine detail and grain, as in a photograph.
            const double u = x / 300.0, v = y / 260.0, fu = x / 9.0, fv = y / 7.0;
            // grain lies in -15..15 and is added to all three channels of the pixel.
            const int grain = int(random() % 31) - 15;
            const double r = 128 + 70 * std::sin(u + 0.7 * std::cos(v * 1.3)) +
                             25 * std::sin(fu + std::sin(fv)) + grain;
            const double g =
                120 + 60 * std::sin(v * 1.7 + u * 0.4) + 25 * std::cos(fv - fu * 0.5) + grain;
            const double b =
                110 + 55 * std::cos(u * 0.9 - v) + 20 * std::sin(fu * 0.7 + fv) + grain;
            auto c = [](double t) { return uint32_t(std::clamp(t, 0.0, 255.0)); };
            // Packs the clamped channels into one 0xRRGGBB value, the same form as the colour
            // constants above.
            photo[size_t(y) * kWidth + x] = c(r) << 16 | c(g) << 8 | c(b);
        }
    std::vector<TDib> frames;
    for (int i = 0; i < kFrames; ++i) {
        TDib frame(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                frame.Set(x, y, photo[size_t(y + i * 4) * kWidth + x]);
        frames.push_back(std::move(frame));
    }
    return frames;
}

const std::vector<TDib>& Content(int Kind) {
    // Each kind is built once and kept for the whole process. Both encoders, and all their
    // repetitions with the same argument, use the same frames.
    static std::map<int, std::vector<TDib>> cache;
    auto it = cache.find(Kind);
    if (it == cache.end())
        it = cache.emplace(Kind, Kind == 0 ? ScreenFrames() : PhotoFrames()).first;
    return it->second;
}

// libavcodec's encoder, fed RGB555 top-down pictures (the conversion is not timed).
class TLibavEncoder {
public:
    TLibavEncoder() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MSVIDEO1);
        m_Context = avcodec_alloc_context3(codec);
        m_Context->width = kWidth;
        m_Context->height = kHeight;
        m_Context->pix_fmt = AV_PIX_FMT_RGB555;
        m_Context->time_base = {1, 30};
        // gop_size 200 exceeds the 24 frames. By that rule alone, only the first of the quality
        // frames is a key frame.
        m_Context->gop_size = 200;
        // If the MS Video 1 encoder is missing or will not open, the whole program aborts.
        if (avcodec_open2(m_Context, codec, nullptr) < 0)
            abort();
        m_Frame = av_frame_alloc();
        m_Frame->format = AV_PIX_FMT_RGB555;
        m_Frame->width = kWidth;
        m_Frame->height = kHeight;
        // Alignment 0 lets libavcodec choose, so linesize[0] may be wider than kWidth * 2 bytes.
        // Encode copies row by row to allow for that.
        av_frame_get_buffer(m_Frame, 0);
        m_Packet = av_packet_alloc();
    }
    ~TLibavEncoder() {
        av_packet_free(&m_Packet);
        av_frame_free(&m_Frame);
        avcodec_free_context(&m_Context);
    }
    static std::vector<uint16_t> To555(const TDib& Dib) {
        std::vector<uint16_t> out(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t c = Dib.Get(x, y);
                // Keeps the top five bits of each 8-bit channel. 0x3a6ea5 gives 7, 13 and 20,
                // packed as 7 << 10 | 13 << 5 | 20.
                out[size_t(y) * kWidth + x] =
                    uint16_t((c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31));
            }
        return out;
    }
    std::vector<uint8_t> Encode(const std::vector<uint16_t>& Picture) {
        // The encoder may still refer to the previous buffer; make_writable gives the frame its
        // own buffer before it is overwritten.
        av_frame_make_writable(m_Frame);
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(
                Picture.data() + size_t(y) * kWidth, kWidth,
                reinterpret_cast<uint16_t*>(m_Frame->data[0] + size_t(y) * m_Frame->linesize[0]));
        m_Frame->pts = m_Pts++;
        std::vector<uint8_t> out;
        if (avcodec_send_frame(m_Context, m_Frame) < 0)
            return out;
        // Drains every packet that is ready after this frame; out keeps only the last one. An
        // empty result means a failed send or no packet yet.
        while (avcodec_receive_packet(m_Context, m_Packet) == 0) {
            out.assign(m_Packet->data, m_Packet->data + m_Packet->size);
            av_packet_unref(m_Packet);
        }
        return out;
    }

private:
    AVCodecContext* m_Context = nullptr;
    AVFrame* m_Frame = nullptr;
    AVPacket* m_Packet = nullptr;
    int64_t m_Pts = 0;
};

// Average PSNR and bytes per frame of a packet sequence for Frames.
void Quality(benchmark::State& State, const std::vector<TDib>& Frames,
             const std::vector<std::vector<uint8_t>>& Packets) {
    // Both encoders' packets go through the same decoder, so PSNR is measured the same way for
    // each.
    auto pictures = testing_recorder::DecodeMsvc1(Packets, kWidth, kHeight);
    double psnr = 0, bytes = 0;
    // Frame i is compared with decoded picture i, up to the shorter of the two lists.
    for (size_t i = 0; i < Frames.size() && i < pictures.size(); ++i)
        psnr += testing_recorder::Psnr(Frames[i], pictures[i], kWidth);
    for (const auto& p : Packets)
        bytes += double(p.size());
    // With no decoded pictures the counter reads 0 instead of dividing by zero.
    State.counters["psnr_dB"] = pictures.empty() ? 0 : psnr / double(pictures.size());
    State.counters["kB_per_frame"] = bytes / 1024 / double(Packets.size());
}

void BM_OurEncoder(benchmark::State& State) {
    const auto& frames = Content(int(State.range(0)));
    {
        TMsvc1Encoder encoder(kWidth, kHeight, 10000, 200);
        std::vector<std::vector<uint8_t>> packets(frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            encoder.Encode(frames[i].Rows.data(), frames[i].Stride, packets[i]);
        Quality(State, frames, packets);
    }
    TMsvc1Encoder encoder(kWidth, kHeight, 10000, 200);
    std::vector<uint8_t> packet;
    size_t i = 0;
    for (auto _ : State) {
        encoder.Encode(frames[i].Rows.data(), frames[i].Stride, packet);
        benchmark::DoNotOptimize(packet.data());
        // Wraps from frame 23 back to frame 0, so the encoder keeps seeing the same sequence.
        i = (i + 1) % frames.size();
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_LibavcodecEncoder(benchmark::State& State) {
    const auto& frames = Content(int(State.range(0)));
    std::vector<std::vector<uint16_t>> pictures;
    for (const auto& f : frames)
        pictures.push_back(TLibavEncoder::To555(f));
    {
        TLibavEncoder encoder;
        std::vector<std::vector<uint8_t>> packets;
        for (const auto& p : pictures)
            packets.push_back(encoder.Encode(p));
        Quality(State, frames, packets);
    }
    TLibavEncoder encoder;
    size_t i = 0;
    for (auto _ : State) {
        auto packet = encoder.Encode(pictures[i]);
        benchmark::DoNotOptimize(packet.data());
        i = (i + 1) % pictures.size();
    }
    State.SetItemsProcessed(State.iterations());
}

// One grab of the whole screen into a frame (needs DISPLAY; run under with-xvfb.sh with
// XVFB_SCREEN=1920x1080x24). Argument 1 reuses the previous frame's memory.
void BM_GrabFrame(benchmark::State& State) {
    platform::TScreenGrabber grabber;
    // Without an X display the benchmark is reported as skipped with an error, and the other
    // benchmarks still run.
    if (!grabber.IsOpen()) {
        State.SkipWithError("no X server");
        return;
    }
    const auto screen = grabber.Screen();
    TFrame spare;
    for (auto _ : State) {
        // spare starts empty, so the first grab allocates in both modes. With argument 1, each
        // later grab reuses the memory moved back in from the previous frame.
        TFrame frame = GrabFrame(grabber, 0, 0, screen.Width, screen.Height, true,
                                 State.range(0) ? std::move(spare) : TFrame());
        benchmark::DoNotOptimize(frame.Rows());
        // Keeps this frame's memory for the next grab; with argument 0 it is simply released on
        // the next assignment.
        spare = std::move(frame);
    }
    State.SetItemsProcessed(State.iterations());
    // The label shows the screen size and whether the grab goes through MIT-SHM or XGetImage.
    State.SetLabel(std::to_string(screen.Width) + "x" + std::to_string(screen.Height) +
                   (grabber.UsesSharedMemory() ? " MIT-SHM" : " XGetImage"));
}

} // namespace

BENCHMARK(BM_GrabFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Argument: 0 desktop with motion, 1 scrolling photo. items_per_second = frames/s.
BENCHMARK(BM_OurEncoder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LibavcodecEncoder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

BENCHMARK_MAIN();
