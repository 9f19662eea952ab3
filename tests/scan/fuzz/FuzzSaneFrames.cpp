/*
 * Turns arbitrary fuzz bytes into a list of TSaneFrame values and passes them to SaneFramesToDib.
 * A header byte picks the frame count and target bit count, then each frame takes 8 parameter
 * bytes and an equal share of the remaining bytes as its data. SaneFrameSeeds builds well-formed
 * inputs in the same layout for seeding and replay.
 */
#include "FuzzSaneFrames.h"

#include "scan/SaneDib.h"

#include <algorithm>
#include <stdexcept>

using namespace scan;

void FuzzSaneFrames(const uint8_t* Data, size_t Size) {
    if (Size < 1)
        return;
    static const int kBits[4] = {1, 4, 8, 24};
    // The low two bits give 1, 2, 3 or 1 frames, since 3 % 3 wraps to 0. Bits 2–3 index kBits. For
    // example, header 0x0E (2 | 3 << 2) gives 3 frames and 24 bits.
    const int count = 1 + (Data[0] & 3) % 3;
    const int bits = kBits[(Data[0] >> 2) & 3];
    size_t at = 1;
    std::vector<TSaneFrame> frames;
    for (int i = 0; i < count; ++i) {
        // at never passes Size, so this subtraction cannot wrap. Too few parameter bytes ends the
        // run before any conversion.
        if (Size - at < 8)
            return;
        const uint8_t* p = Data + at;
        TSaneFrame f;
        f.Kind = p[0] % 6;
        f.Depth = p[1];
        f.BytesPerLine = p[2] | p[3] << 8;
        f.PixelsPerLine = p[4] | p[5] << 8;
        const int lines = p[6] | p[7] << 8;
        f.Lines = lines == 0xFFFF ? -1 : lines;
        at += 8;
        frames.push_back(f);
    }
    // The integer division drops the remainder. For example, 10 data bytes over 3 frames gives
    // each frame 3 bytes and leaves 1 unused.
    const size_t share = (Size - at) / size_t(count);
    for (TSaneFrame& f : frames) {
        f.Data.assign(Data + at, Data + at + share);
        at += share;
    }
    try {
        const std::vector<uint8_t> dib = SaneFramesToDib(frames, bits, 300, 300);
        // A refusal must come as std::invalid_argument. Any returned buffer under 40 bytes traps,
        // so the fuzzer reports it as a crash.
        if (dib.size() < 40)
            __builtin_trap();
    } catch (const std::invalid_argument&) {
    }
}

std::vector<std::vector<uint8_t>> SaneFrameSeeds() {
    auto frame = [](std::vector<uint8_t>& Out, int Kind, int Depth, int Bpl, int Ppl, int Lines) {
        const uint8_t p[8] = {uint8_t(Kind),     uint8_t(Depth),     uint8_t(Bpl),
                              uint8_t(Bpl >> 8), uint8_t(Ppl),       uint8_t(Ppl >> 8),
                              uint8_t(Lines),    uint8_t(Lines >> 8)};
        Out.insert(Out.end(), p, p + 8);
    };
    std::vector<std::vector<uint8_t>> seeds;
    // grey 8 -> 8 bits; line art 1 -> 1 bit; RGB 8 -> 24; three-pass -> 24; grey 16 -> 4.
    const struct {
        uint8_t Head;
        int Kind, Depth, Bpl, Ppl, Lines, Frames;
    } cases[] = {{0 | 2 << 2, 0, 8, 5, 5, 3, 1},
                 {0 | 0 << 2, 0, 1, 2, 10, 3, 1},
                 {0 | 3 << 2, 1, 8, 9, 3, 2, 1},
                 {2 | 3 << 2, 2, 8, 4, 4, 2, 3},
                 {0 | 1 << 2, 0, 16, 8, 4, 0xFFFF, 1}};
    for (const auto& c : cases) {
        std::vector<uint8_t> s{c.Head};
        for (int i = 0; i < c.Frames; ++i)
            frame(s, c.Frames == 3 ? 2 + i : c.Kind, c.Depth, c.Bpl, c.Ppl, c.Lines);
        // Unknown line counts (0xFFFF) still get 3 lines' worth of data bytes.
        const int lines = c.Lines == 0xFFFF ? 3 : c.Lines;
        for (int i = 0; i < c.Bpl * lines * c.Frames; ++i)
            s.push_back(uint8_t(i * 37));
        seeds.push_back(s);
    }
    return seeds;
}
