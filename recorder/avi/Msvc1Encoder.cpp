/*
 * Encodes frames in the 16-bit MS Video 1 format. Encode first converts the 24-bit picture into
 * 5-bit levels in m_Current, then walks the 4 x 4 blocks. For each block it weighs the squared
 * error of every kind plus lambda times its byte cost, lambda coming from the quality; a skip
 * costs no bytes but keeps what m_Decoded already shows. The words of the chosen kind go to Out
 * and its shown pixels into m_Decoded, and the converted source then becomes m_Previous for the
 * next call's exact-match skips.
 */
#include "recorder/avi/Msvc1Encoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace recorder {
namespace {

// Bytes each kind of block costs in the stream.
constexpr int kBytesFill = 2, kBytesTwo = 6, kBytesEight = 18;
// Error per byte saved that the best quality accepts, in squared 5-bit units.
constexpr int kLambdaAtBestQuality = 24;

// The 5-bit level whose expansion (v << 3 | v >> 2) lies nearest to each 8-bit value.
const std::array<uint8_t, 256> kTo5 = [] {
    // Example: 128 maps to level 16, which expands to 132 (off by 4), rather than 15, which
    // expands to 123 (off by 5); 255 maps to 31. On a tie the lower level is kept.
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        int best = 0, bestDiff = 1 << 30;
        for (int l = 0; l < 32; ++l) {
            int diff = std::abs(((l << 3) | (l >> 2)) - v);
            if (diff < bestDiff) {
                bestDiff = diff;
                best = l;
            }
        }
        table[v] = uint8_t(best);
    }
    return table;
}();

// Pixel numbers (row * 4 + column, row 0 at the bottom) of the four 2 x 2 quadrants, in
// the order of their colour pairs; the last one holds pixel 15.
constexpr int kQuadrants[4][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 9, 12, 13}, {10, 11, 14, 15}};

struct TColor {
    int R, G, B;
    // Levels are 0 to 31, so the packed word uses bits 0 to 14 and its top bit stays clear.
    uint16_t Pack() const { return uint16_t((R << 10) | (G << 5) | B); }
};

inline int Dist(const TColor& A, int R, int G, int B) {
    const int dr = A.R - R, dg = A.G - G, db = A.B - B;
    return dr * dr + dg * dg + db * db;
}

// The levels of one block, indexed by pixel number row * 4 + column with row 0 at the bottom.
struct TBlock {
    int R[16], G[16], B[16];
};

// Splits the pixels Index[0..Count) into two colours. Group[i] is 1 for pixels of C1.
// Returns the squared error.
int SplitTwo(const TBlock& Px, const int* Index, int Count, TColor& C0, TColor& C1, int* Group) {
    int minR = 255, maxR = -1, minG = 255, maxG = -1, minB = 255, maxB = -1;
    for (int k = 0; k < Count; ++k) {
        const int i = Index[k];
        minR = std::min(minR, Px.R[i]);
        maxR = std::max(maxR, Px.R[i]);
        minG = std::min(minG, Px.G[i]);
        maxG = std::max(maxG, Px.G[i]);
        minB = std::min(minB, Px.B[i]);
        maxB = std::max(maxB, Px.B[i]);
    }
    // The channel with the widest range decides the first split; green wins a tie with either
    // other channel, and red wins a tie with blue.
    const int* axis = Px.G;
    int mid2 = minG + maxG; // twice the midpoint
    if (maxR - minR > maxG - minG && maxR - minR >= maxB - minB) {
        axis = Px.R;
        mid2 = minR + maxR;
    } else if (maxB - minB > maxG - minG) {
        axis = Px.B;
        mid2 = minB + maxB;
    }
    // Pixels above the midpoint form group 1; comparing twice the value avoids halving: a range of
    // 3..8 gives mid2 11, so 6 (12) joins group 1 and 5 (10) does not.
    for (int k = 0; k < Count; ++k)
        Group[k] = 2 * axis[Index[k]] > mid2 ? 1 : 0;

    // Two rounds: means of the groups, then each pixel to the nearer mean.
    for (int round = 0; round < 2; ++round) {
        int sum[2][3] = {}, n[2] = {};
        for (int k = 0; k < Count; ++k) {
            const int i = Index[k], g = Group[k];
            sum[g][0] += Px.R[i];
            sum[g][1] += Px.G[i];
            sum[g][2] += Px.B[i];
            ++n[g];
        }
        TColor c[2];
        for (int g = 0; g < 2; ++g) {
            const int m = std::max(n[g], 1);
            // Rounded mean, halves going up: a sum of 5 over 2 pixels gives (10 + 2) / 4 = 3.
            c[g] = {(sum[g][0] * 2 + m) / (2 * m), (sum[g][1] * 2 + m) / (2 * m),
                    (sum[g][2] * 2 + m) / (2 * m)};
        }
        // An empty group takes the other group's colour, so both colours stay valid and the error
        // equals that of a single colour.
        if (n[0] == 0)
            c[0] = c[1];
        if (n[1] == 0)
            c[1] = c[0];
        C0 = c[0];
        C1 = c[1];
        int error = 0;
        for (int k = 0; k < Count; ++k) {
            const int i = Index[k];
            const int d0 = Dist(C0, Px.R[i], Px.G[i], Px.B[i]);
            const int d1 = Dist(C1, Px.R[i], Px.G[i], Px.B[i]);
            // A pixel equally near both colours stays in group 0.
            Group[k] = d1 < d0 ? 1 : 0;
            error += std::min(d0, d1);
        }
        if (round == 1)
            return error;
    }
    return 0;
}

inline void PutWord(uint8_t*& Out, uint16_t W) {
    Out[0] = uint8_t(W);
    Out[1] = uint8_t(W >> 8);
    Out += 2;
}

} // namespace

// Sizes round up to multiples of 4: 641 x 479 is encoded as 644 x 480.
TMsvc1Encoder::TMsvc1Encoder(int Width, int Height, int Quality, int KeyFrameEvery)
    : m_Width(Width), m_Height(Height), m_EncWidth((Width + 3) & ~3),
      m_EncHeight((Height + 3) & ~3), m_KeyFrameEvery(KeyFrameEvery) {
    Quality = std::clamp(Quality, 0, 10000);
    // Lower quality accepts more error per byte saved: up to five times at quality 0.
    m_Threshold = kLambdaAtBestQuality * (10000 + 4 * (10000 - Quality)) / 10000;
    m_SkipThreshold = m_Threshold;
    const size_t pixels = size_t(m_EncWidth) * m_EncHeight;
    // All three pictures start black; the first frame is a key frame whatever they hold.
    m_Current.assign(pixels, 0);
    m_Previous.assign(pixels, 0);
    m_Decoded.assign(pixels, 0);
}

void TMsvc1Encoder::ToRgb555(const uint8_t* Dib, size_t Stride) {
    // Padding rows go below the picture so that the picture keeps its top-left corner.
    const int pad = m_EncHeight - m_Height;
    for (int y = 0; y < m_EncHeight; ++y) {
        // Height 6 padded to 8: rows 0 and 1 both repeat source row 0, row 2 is source row 0 and
        // row 7 is source row 5.
        const int sourceRow = std::max(y - pad, 0);
        const uint8_t* in = Dib + size_t(sourceRow) * Stride;
        uint16_t* out = m_Current.data() + size_t(y) * m_EncWidth;
        // The source bytes run blue, green, red, so in[2] is the red byte.
        for (int x = 0; x < m_Width; ++x, in += 3)
            out[x] = uint16_t((kTo5[in[2]] << 10) | (kTo5[in[1]] << 5) | kTo5[in[0]]);
        // Padding columns repeat the last real pixel of the row.
        for (int x = m_Width; x < m_EncWidth; ++x)
            out[x] = out[m_Width - 1];
    }
}

bool TMsvc1Encoder::Encode(const uint8_t* Dib, size_t Stride, std::vector<uint8_t>& Out,
                           bool ForceKey) {
    ToRgb555(Dib, Stride);
    // A frame is key when forced, when first, or on every KeyFrameEvery-th frame: with 10, frames
    // 0, 10 and 20 are key frames.
    const bool key = ForceKey || m_FrameCount == 0 ||
                     (m_KeyFrameEvery > 0 && m_FrameCount % m_KeyFrameEvery == 0);
    const int blocksWide = m_EncWidth / 4, blocksHigh = m_EncHeight / 4;
    // Room for every block taking the 18-byte eight-colour kind; a skip word covers at least one
    // block in 2 bytes, so skips never need more.
    Out.resize(size_t(blocksWide) * blocksHigh * kBytesEight + 2);
    uint8_t* out = Out.data();
    int skipRun = 0;
    auto flushSkips = [&] {
        while (skipRun > 0) {
            // One word skips at most 1023 blocks: a run of 2500 goes out as 1023, 1023 and 454,
            // each as a word from 0x8401 to 0x87FF.
            const int n = std::min(skipRun, 1023);
            PutWord(out, uint16_t(0x8400 + n));
            skipRun -= n;
        }
    };
    const int lambda = m_Threshold;
    const size_t w = size_t(m_EncWidth);

    for (int by = 0; by < blocksHigh; ++by) {
        for (int bx = 0; bx < blocksWide; ++bx) {
            // Offset of the block's bottom-left pixel; the block's rows lie w pixels apart.
            const size_t origin = size_t(by) * 4 * w + size_t(bx) * 4;
            const uint16_t* cur = m_Current.data() + origin;
            uint16_t* dec = m_Decoded.data() + origin;

            TBlock px;
            int sumR = 0, sumG = 0, sumB = 0;
            for (int py = 0; py < 4; ++py)
                for (int pxi = 0; pxi < 4; ++pxi) {
                    const uint16_t v = cur[py * w + pxi];
                    const int i = py * 4 + pxi;
                    px.R[i] = v >> 10;
                    px.G[i] = (v >> 5) & 31;
                    px.B[i] = v & 31;
                    sumR += px.R[i];
                    sumG += px.G[i];
                    sumB += px.B[i];
                }

            // In a key frame this cost stays out of reach, so a coded kind always beats it and no
            // block is skipped.
            long bestCost = 1L << 40;
            if (!key) {
                const uint16_t* prev = m_Previous.data() + origin;
                bool same = true;
                // Four 16-bit pixels make 8 bytes per block row.
                for (int py = 0; py < 4 && same; ++py)
                    same = std::memcmp(cur + py * w, prev + py * w, 8) == 0;
                // A source block unchanged since the previous frame is skipped without weighing
                // any other kind.
                if (same) {
                    ++skipRun;
                    continue;
                }
                // Otherwise a skip costs the error between the decoder's current picture of the
                // block and the new source, with no bytes, and is taken outright within
                // m_SkipThreshold.
                int error = 0;
                for (int py = 0; py < 4; ++py)
                    for (int pxi = 0; pxi < 4; ++pxi) {
                        const uint16_t d = dec[py * w + pxi];
                        error += Dist({d >> 10, (d >> 5) & 31, d & 31}, px.R[py * 4 + pxi],
                                      px.G[py * 4 + pxi], px.B[py * 4 + pxi]);
                    }
                bestCost = error;
                if (error <= m_SkipThreshold) {
                    ++skipRun;
                    continue;
                }
            }

            // One colour.
            const TColor mean{(sumR + 8) >> 4, (sumG + 8) >> 4, (sumB + 8) >> 4};
            int errorFill = 0;
            for (int i = 0; i < 16; ++i)
                errorFill += Dist(mean, px.R[i], px.G[i], px.B[i]);
            enum { kSkip, kFill, kTwo, kEight } mode = kSkip;
            // A kind is taken only when strictly cheaper than the best so far, so a tie keeps the
            // earlier choice.
            if (errorFill + long(lambda) * kBytesFill < bestCost) {
                bestCost = errorFill + long(lambda) * kBytesFill;
                mode = kFill;
            }

            // Two colours, then eight, each only while it can still win.
            static constexpr int kAll[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
            TColor two[2];
            int twoGroup[16];
            // Error is never negative, so when the byte cost alone reaches the best cost the split
            // is not even tried.
            if (long(lambda) * kBytesTwo < bestCost) {
                const int error = SplitTwo(px, kAll, 16, two[0], two[1], twoGroup);
                if (error + long(lambda) * kBytesTwo < bestCost) {
                    bestCost = error + long(lambda) * kBytesTwo;
                    mode = kTwo;
                }
            }
            TColor eight[8];
            int eightGroup[4][4];
            if (long(lambda) * kBytesEight < bestCost) {
                int error = 0;
                for (int q = 0; q < 4; ++q)
                    error += SplitTwo(px, kQuadrants[q], 4, eight[2 * q], eight[2 * q + 1],
                                      eightGroup[q]);
                // Eight colours are weighed last, so bestCost need not be updated.
                if (error + long(lambda) * kBytesEight < bestCost)
                    mode = kEight;
            }
            // Reached only outside key frames, when no coded kind beat the skip's error.
            if (mode == kSkip) {
                ++skipRun;
                continue;
            }
            // Pending skips go out before the block's own words, keeping the blocks in order.
            flushSkips();

            // A fill word with red level 1 would read as a skip code: send it as two colours.
            if (mode == kFill && (mean.R == 1)) {
                // Two equal colours and, with every pixel in group 1, a mask of 0 draw the same
                // block in 6 bytes.
                mode = kTwo;
                two[0] = two[1] = mean;
                std::fill(std::begin(twoGroup), std::end(twoGroup), 1);
            }
            TColor shown[16];
            if (mode == kFill) {
                PutWord(out, uint16_t(0x8000 | mean.Pack()));
                std::fill(std::begin(shown), std::end(shown), mean);
            } else if (mode == kTwo) {
                // The mask's top bit must stay clear: pixel 15 takes the second colour.
                const int second = twoGroup[15];
                uint16_t mask = 0;
                for (int i = 0; i < 16; ++i) {
                    // Set bits mark pixels of the colour written first, clear bits those of the
                    // colour written second.
                    if (twoGroup[i] != second)
                        mask |= uint16_t(1u << i);
                    shown[i] = two[twoGroup[i]];
                }
                PutWord(out, mask);
                PutWord(out, two[1 - second].Pack());
                PutWord(out, two[second].Pack());
            } else {
                uint16_t mask = 0;
                TColor pairs[8];
                for (int q = 0; q < 4; ++q) {
                    // Pixel 15 is the last of the last quadrant; there too it takes the
                    // second colour, elsewhere any order serves.
                    const int second = eightGroup[q][3];
                    // Each quadrant's pair is written with the colour of its set mask bits first,
                    // as in the two-colour case.
                    pairs[2 * q] = eight[2 * q + 1 - second];
                    pairs[2 * q + 1] = eight[2 * q + second];
                    for (int k = 0; k < 4; ++k) {
                        const int i = kQuadrants[q][k];
                        if (eightGroup[q][k] != second)
                            mask |= uint16_t(1u << i);
                        shown[i] = eight[2 * q + eightGroup[q][k]];
                    }
                }
                PutWord(out, mask);
                PutWord(out, uint16_t(0x8000 | pairs[0].Pack())); // marks eight colours
                for (int c = 1; c < 8; ++c)
                    PutWord(out, pairs[c].Pack());
            }
            // m_Decoded changes only for coded blocks; skipped blocks keep what the decoder
            // already shows.
            for (int py = 0; py < 4; ++py)
                for (int pxi = 0; pxi < 4; ++pxi)
                    dec[py * w + pxi] = shown[py * 4 + pxi].Pack();
        }
    }
    flushSkips();
    Out.resize(size_t(out - Out.data()));
    // The frame just converted becomes m_Previous; the old previous buffer is overwritten by the
    // next ToRgb555.
    m_Current.swap(m_Previous);
    ++m_FrameCount;
    return key;
}

} // namespace recorder
