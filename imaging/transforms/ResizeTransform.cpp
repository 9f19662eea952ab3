/*
 * Resizes an image to Width by Height. Without Interpolated it does a nearest-neighbour stretch,
 * with a byte-copy path from true colour to true colour. With Interpolated it runs two separable
 * passes. Contributors lists the source positions and weights for each destination column and row.
 * A horizontal pass filters every source row into a true-colour work image, and a vertical pass
 * filters the work rows into Dest, mapping to palette indices when the format needs them. Progress
 * runs over the source rows and then the destination rows.
 */
#include "imaging/transforms/ResizeTransform.h"

#include "imaging/Canvas.h"
#include "imaging/Exceptions.h"
#include "imaging/transforms/NearestColorMap.h"
#include "imaging/transforms/ResizeFilters.h"
#include "imaging/transforms/TransformSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

std::vector<std::vector<TResizeTransform::TContributor>>
TResizeTransform::Contributors(int SourceSize, int DestSize, int FilterIndex) {
    // An out-of-range filter index is clamped, so -1 uses Triangle and 9 uses Mitchell.
    const TResizeFilter& filter =
        kResizeFilters[std::clamp(FilterIndex, 0, kResizeFilterCount - 1)];
    const float r = filter.Support;
    // The first and last source positions land exactly on the first and last
    // destination positions.
    const float scale = SourceSize == 1 ? float(DestSize) / float(SourceSize)
                                        : float(DestSize - 1) / float(SourceSize - 1);
    std::vector<std::vector<TContributor>> lists(static_cast<size_t>(DestSize));
    for (int i = 0; i < DestSize; ++i) {
        // With sw = 4, dw = 7 and Triangle, scale = 2; destination 3 has its centre at 1.5,
        // sources 0 to 3 are tried, and only 1 and 2 get a weight, 0.5 each.
        const float centre = float(i) / scale;
        const float width = scale >= 1.0f ? r : r / scale;
        const int first = static_cast<int>(std::floor(centre - width));
        const int last = static_cast<int>(std::ceil(centre + width));
        auto& list = lists[static_cast<size_t>(i)];
        for (int j = first; j <= last; ++j) {
            // When shrinking, the kernel is stretched by 1 / scale and its values are multiplied
            // by scale; with scale 0.5 and Triangle the window reaches two source pixels each way
            // and the peak weight is 0.5.
            const float weight = scale >= 1.0f ? filter.Kernel(centre - float(j))
                                               : filter.Kernel((centre - float(j)) * scale) * scale;
            if (weight == 0.0f)
                continue;
            // Positions past the edges are mirrored back: with SourceSize 4, -1 reads 1, 4 reads 3
            // and 5 reads 2; a position still outside after that, such as -5, is dropped.
            int n = j < 0 ? -j : (j >= SourceSize ? 2 * SourceSize - 1 - j : j);
            if (n < 0 || n >= SourceSize)
                continue; // weight 0 in the sum: nothing to read
            list.push_back({n, weight});
        }
    }
    return lists;
}

namespace {

inline uint8_t ToByte(float Sum) {
    // Sums outside 0..255, which the negative lobes of Lanczos3 and Mitchell can produce, are
    // clamped; all other sums round half to even.
    return Sum > 255.0f ? 255 : (Sum < 0.0f ? 0 : static_cast<uint8_t>(RoundHalfEven(Sum)));
}

// The nearest-neighbour stretch between true-colour images, three bytes a pixel:
// destination pixel (x, y) takes source pixel (x * sw / dw, y * sh / dh), the mapping
// of StretchDibOnto, without a colour round trip per pixel. A destination row that
// maps to the same source row as the one before it is a copy of that row.
void StretchTrueColor(const TDibGraphic& Source, TDibGraphic& Dest) {
    const int sw = Source.Width(), sh = Source.Height();
    const int dw = Dest.Width(), dh = Dest.Height();
    const size_t rowBytes = size_t(dw) * 3;
    std::vector<uint32_t> offsets(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x)
        offsets[size_t(x)] = static_cast<uint32_t>(int64_t(x) * sw / dw * 3);
    int previous = -1;
    for (int y = 0; y < dh; ++y) {
        const int sy = static_cast<int>(int64_t(y) * sh / dh);
        uint8_t* out = Dest.ScanLine(y);
        if (sy == previous) {
            std::memcpy(out, Dest.ScanLine(y - 1), rowBytes);
            continue;
        }
        previous = sy;
        const uint8_t* in = Source.ScanLine(sy);
        // With equal widths, the row's pixel bytes are copied as they are.
        if (dw == sw) {
            std::memcpy(out, in, rowBytes);
            continue;
        }
        for (int x = 0; x < dw; ++x) {
            const uint8_t* p = in + offsets[size_t(x)];
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            out += 3;
        }
    }
}

} // namespace

void TResizeTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
    if (&Source == &Dest) {
        Apply(Dest);
        return;
    }
    StartProgress();
    const TImageFormat format = OverrideDestFormat ? DestFormat : Source.ImageFormat();
    const TLogPalette* palette =
        format == Source.ImageFormat() && format != ifTrueColor ? &Source.LogPalette : nullptr;
    Dest.NewImage(Width, Height, format, palette, static_cast<uint16_t>(Source.XDpi()),
                  static_cast<uint16_t>(Source.YDpi()));

    if (!Interpolated) {
        Progress(50, 0, 100);
        // An empty source goes to StretchDibOnto rather than to the byte-copy path.
        if (format == ifTrueColor && Source.ImageFormat() == ifTrueColor && !Source.IsEmpty())
            StretchTrueColor(Source, Dest);
        else
            StretchDibOnto(Source, Dest, {0, 0, Width, Height}, cmSrcCopy);
        Progress(100, 0, 100);
        EndProgress();
        return;
    }

    const int sw = Source.IsEmpty() ? 0 : Source.Width(),
              sh = Source.IsEmpty() ? 0 : Source.Height();
    const int dw = Width, dh = Height;
    if (sw < 1 || sh < 1)
        throw ELumivorError("Source graphic too small");
    // A destination one pixel wide or high is refused here, while a source of one pixel each way
    // is accepted.
    if (dw <= 1 || dh <= 1)
        throw ELumivorError("Destination graphic too small");

    const auto columns = Contributors(sw, dw, Filter);
    const auto rows = Contributors(sh, dh, Filter);
    const int64_t total = int64_t(sh) + dh;

    // Horizontal pass: every source row into a dw x sh true-colour work image.
    const size_t workStride = size_t(dw) * 3;
    std::vector<uint8_t> work(workStride * size_t(sh));
    const bool directSource = Source.ImageFormat() == ifTrueColor;
    RunRowBands(
        sh, int64_t(sw) + dw,
        [&](int y0, int y1) {
            // Each source pixel once as four floats (blue, green, red, unused), so that
            // a contributor costs one multiply and one add for all three channels; the
            // lanes are independent, so every channel sums exactly as on its own.
            typedef float TLanes __attribute__((vector_size(16)));
            std::vector<TLanes> lanes;
            lanes.resize(size_t(sw));
            std::vector<uint8_t> converted(directSource ? 0 : size_t(sw) * 3);
            for (int y = y0; y < y1; ++y) {
                const uint8_t* src = Source.ScanLine(y);
                if (!directSource) {
                    ReadRowBgr(Source, y, converted.data());
                    src = converted.data();
                }
                for (int x = 0; x < sw; ++x)
                    lanes[size_t(x)] = TLanes{float(src[x * 3]), float(src[x * 3 + 1]),
                                              float(src[x * 3 + 2]), 0.0f};
                uint8_t* out = work.data() + size_t(y) * workStride;
                for (int i = 0; i < dw; ++i) {
                    TLanes sum = {0.0f, 0.0f, 0.0f, 0.0f};
                    for (const TContributor& c : columns[size_t(i)]) {
                        const TLanes product = c.Weight * lanes[size_t(c.Index)];
                        sum = sum + product;
                    }
                    out[i * 3] = ToByte(sum[0]);
                    out[i * 3 + 1] = ToByte(sum[1]);
                    out[i * 3 + 2] = ToByte(sum[2]);
                }
            }
        },
        [&](int y) { Progress(y + 1, 0, total); });

    // Vertical pass: whole rows at once, each channel summed over the contributors in
    // their order, exactly as pixel by pixel.
    std::unique_ptr<TNearestColorMap> map;
    // Palette targets take, for each filtered pixel, the nearest entry of Dest's palette.
    if (format != ifTrueColor)
        map = std::make_unique<TNearestColorMap>(Dest.LogPalette);
    WithPixelOps(format, [&](auto ops) {
        using Ops = decltype(ops);
        RunRowBands(
            dh, dw,
            [&](int k0, int k1) {
                std::vector<float> sums(workStride);
                for (int k = k0; k < k1; ++k) {
                    std::fill(sums.begin(), sums.end(), 0.0f);
                    for (const TContributor& c : rows[size_t(k)]) {
                        const uint8_t* in = work.data() + size_t(c.Index) * workStride;
                        const float weight = c.Weight;
                        for (size_t n = 0; n < workStride; ++n)
                            sums[n] += weight * float(in[n]);
                    }
                    uint8_t* dst = Dest.ScanLine(k);
                    // True-colour output takes the clamped sums byte for byte.
                    if (!map) {
                        for (size_t n = 0; n < workStride; ++n)
                            dst[n] = ToByte(sums[n]);
                    } else {
                        for (int x = 0; x < dw; ++x) {
                            // The sums are in blue-green-red order, so red is read from offset 2
                            // and blue from offset 0.
                            const int index = map->IndexOf(ToByte(sums[size_t(x) * 3 + 2]),
                                                           ToByte(sums[size_t(x) * 3 + 1]),
                                                           ToByte(sums[size_t(x) * 3]));
                            Ops::Set(dst, x, uint32_t(StoredIndex(format, index)));
                        }
                    }
                }
            },
            [&](int k) { Progress(int64_t(sh) + k + 1, 0, total); });
    });
    // Both passes have already reported their last row; this call and EndProgress close the run at
    // 100 percent.
    Progress(100, 0, 100);
    EndProgress();
}
