/*
 * Runs a 3 x 3 integer convolution into a true-colour image and defines the sharpen, smooth, edge
 * and emboss kernels. ApplyOnDest asks the virtual PrepareKernel for the current coefficients and
 * then copies the first and last rows. It convolves the inner rows in bands, copying each row's
 * end pixels. The sharpen and smooth kernels are rebuilt from their factor in PrepareKernel, which
 * their constructors also call.
 */
#include "imaging/transforms/ConvolutionTransform.h"

#include "imaging/transforms/TransformSupport.h"

#include <algorithm>
#include <cstring>
#include <vector>

void TConvolutionTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
    if (&Source == &Dest) {
        Apply(Dest);
        return;
    }
    const int w = Source.Width(), h = Source.Height();
    // Without at least three rows and three columns there is no inner pixel, so the image is
    // copied as it is.
    if (Source.IsEmpty() || w < 3 || h < 3) {
        Dest.Assign(&Source);
        return;
    }
    // This must come before the coefficients are read below, so that a changed Factor takes
    // effect.
    PrepareKernel();
    StartProgress();
    Dest.NewImage(w, h, ifTrueColor, nullptr, static_cast<uint16_t>(Source.XDpi()),
                  static_cast<uint16_t>(Source.YDpi()));
    if (Divisor == 0)
        Divisor = 1;
    const int k[9] = {A1, A2, A3, B1, B2, B3, C1, C2, C3};
    const int divisor = Divisor;
    const bool direct = Source.ImageFormat() == ifTrueColor;

    // Rows of Source as blue-green-red triples (palette sources through their colours).
    auto rowOf = [&](int y, std::vector<uint8_t>& buffer) -> const uint8_t* {
        if (direct)
            return Source.ScanLine(y);
        ReadRowBgr(Source, y, buffer.data());
        return buffer.data();
    };

    // The border keeps its colours.
    std::vector<uint8_t> line(size_t(w) * 3);
    // Border rows go through rowOf, so palette sources are written as their colours.
    std::memcpy(Dest.ScanLine(0), rowOf(0, line), size_t(w) * 3);
    std::memcpy(Dest.ScanLine(h - 1), rowOf(h - 1, line), size_t(w) * 3);

    // Bands run over the h - 2 inner rows, and the band index r maps to image row r + 1.
    RunRowBands(
        h - 2, w,
        [&](int r0, int r1) {
            // Three buffers are needed because the rows above, here and below must stay valid at
            // the same time.
            std::vector<uint8_t> b0(direct ? 0 : size_t(w) * 3), b1(b0.size()), b2(b0.size());
            for (int y = r0 + 1; y < r1 + 1; ++y) {
                const uint8_t* above = rowOf(y - 1, b0);
                const uint8_t* here = rowOf(y, b1);
                const uint8_t* below = rowOf(y + 1, b2);
                uint8_t* out = Dest.ScanLine(y);
                // The first and last columns keep the source colour.
                std::memcpy(out, here, 3);
                std::memcpy(out + size_t(w - 1) * 3, here + size_t(w - 1) * 3, 3);
                for (int x = 1; x < w - 1; ++x) {
                    const size_t l = size_t(x - 1) * 3, m = l + 3, r = m + 3;
                    for (int c = 0; c < 3; ++c) {
                        // For a flat area of 100 the edge kernel gives 8 * 100 - 8 * 100 = 0. Nine
                        // int8 coefficients times 255 stay within int.
                        const int sum = k[0] * above[l + c] + k[1] * above[m + c] + k[2] * above[r + c] +
                                        k[3] * here[l + c] + k[4] * here[m + c] + k[5] * here[r + c] +
                                        k[6] * below[l + c] + k[7] * below[m + c] + k[8] * below[r + c];
                        // A negative divisor cannot make a colour: such channels are 0 too.
                        out[m + c] = sum < 0 ? 0 : uint8_t(std::clamp(sum / divisor, 0, 255));
                    }
                }
            }
        },
        [&](int r) { Progress(r + 1, 1, h - 2); });
    EndProgress();
}

namespace {

// Values are narrowed to int8. The largest FactorShare is 25, so B2 and both divisors stay below
// 128.
void SetKernel(TConvolutionTransform& T, const int (&K)[9], int B2, int Divisor) {
    T.A1 = int8_t(K[0]), T.A2 = int8_t(K[1]), T.A3 = int8_t(K[2]);
    T.B1 = int8_t(K[3]), T.B2 = int8_t(B2), T.B3 = int8_t(K[5]);
    T.C1 = int8_t(K[6]), T.C2 = int8_t(K[7]), T.C3 = int8_t(K[8]);
    T.Divisor = int8_t(Divisor);
}

// Factor 10 gives rnd(22.5) = 22, so the sharpen kernel has B2 37 and Divisor 25. Its coefficients
// also sum to 25, so flat areas keep their colour.
int FactorShare(uint8_t Factor) { return int(RoundHalfEven((100.0 - Factor) / 4.0)); }

constexpr int kSharpen[9] = {-1, -2, -1, -2, 0, -2, -1, -2, -1};
constexpr int kSmooth[9] = {1, 2, 1, 2, 0, 2, 1, 2, 1};

} // namespace

TSharpenTransform::TSharpenTransform() { PrepareKernel(); }
// Values outside 0..100 are clamped before narrowing.
void TSharpenTransform::SetFactor(int Value) { m_Factor = uint8_t(std::clamp(Value, 0, 100)); }
void TSharpenTransform::PrepareKernel() {
    const int a = FactorShare(m_Factor);
    SetKernel(*this, kSharpen, a + 15, a + 3);
}

TSmoothTransform::TSmoothTransform() { PrepareKernel(); }
void TSmoothTransform::SetFactor(int Value) { m_Factor = uint8_t(std::clamp(Value, 0, 100)); }
// Factor 20 gives a = 20, so B2 is 35 and Divisor 47, matching the coefficient sum of 47.
void TSmoothTransform::PrepareKernel() {
    const int a = FactorShare(m_Factor);
    SetKernel(*this, kSmooth, a + 15, a + 27);
}

TEdgeTransform::TEdgeTransform() {
    // The coefficients sum to 0, so flat areas become black.
    A1 = A2 = A3 = B1 = B3 = C1 = C2 = C3 = 1;
    B2 = -8;
    Divisor = 1;
}

TEmbossTransform::TEmbossTransform() {
    // The coefficients sum to 1 with Divisor 1, so flat areas keep their colour.
    A1 = A2 = B1 = -1;
    A3 = C1 = 0;
    B2 = B3 = C2 = C3 = 1;
    Divisor = 1;
}
