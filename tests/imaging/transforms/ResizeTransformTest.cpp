/*
 * Checks the filtered resize against a direct single-precision definition. PlainContributors
 * builds, for each destination pixel, a list of mirrored source indices and weights. PlainResize
 * applies those lists across each source row into a true-colour work image, then down each column
 * into the result, and the test requires identical output and rising progress. Further tests cover
 * the filter table values, a uniform image staying uniform, size limits, stretching into grey and
 * filter numbers past the table.
 */
#include "TransformTestImages.h"

#include "imaging/Exceptions.h"
#include "imaging/transforms/ResizeFilters.h"
#include "imaging/transforms/ResizeTransform.h"

#include <cmath>

namespace {

// For each case the test checks a kernel value, the support, a zero at the support and symmetry.
// The lowercase "mitchell" shows the name lookup ignores case, and "Box" is not in the table.
TEST(ResizeFilters, TableValues) {
    struct {
        const char* Name;
        float X, Value;
        float Support;
    } cases[] = {{"Triangle", 0.25f, 0.75f, 1.0f},   {"Hermite", 0.5f, 0.5f, 1.0f},
                 {"Bell", 1.0f, 0.125f, 1.5f},       {"B-Spline", 0.0f, 2.0f / 3.0f, 2.0f},
                 {"Lanczos3", 0.0f, 1.0f, 3.0f},     {"Lanczos3", 1.0f, 0.0f, 3.0f},
                 {"Mitchell", 0.0f, 16.0f / 18.0f, 2.0f}, {"mitchell", -1.0f, 1.0f / 18.0f, 2.0f}};
    for (const auto& c : cases) {
        const int i = ResizeFilterIndex(c.Name);
        ASSERT_GE(i, 0) << c.Name;
        EXPECT_NEAR(kResizeFilters[i].Kernel(c.X), c.Value, 1e-6f) << c.Name << " " << c.X;
        EXPECT_EQ(kResizeFilters[i].Support, c.Support);
        EXPECT_EQ(kResizeFilters[i].Kernel(c.Support), 0.0f) << "zero at the support";
        EXPECT_EQ(kResizeFilters[i].Kernel(-c.X), kResizeFilters[i].Kernel(c.X)) << "symmetric";
    }
    EXPECT_EQ(ResizeFilterIndex("Box"), -1);
}

// The filtered resampling written out from its definition, independent of the
// transform's code: contributors with mirrored edges, sums per pixel in single
// precision, pixels through GetPixel and SetPixel.
struct TPlainContributor {
    int Index;
    float Weight;
};
std::vector<std::vector<TPlainContributor>> PlainContributors(int S, int D, const TResizeFilter& F) {
    // (D-1)/(S-1) lines up the first and last pixel centres. For 10 to 19, scale is 2 and
    // destination pixel 18 maps to source 9. A single source pixel uses D/1 to avoid dividing by
    // zero.
    const float scale = S == 1 ? float(D) / float(S) : float(D - 1) / float(S - 1);
    std::vector<std::vector<TPlainContributor>> all;
    all.resize(size_t(D));
    for (int i = 0; i < D; ++i) {
        const float centre = float(i) / scale;
        // When enlarging, the kernel works in source pixel spacing and reaches Support pixels
        // either side of the centre.
        if (scale >= 1.0f) {
            for (int j = int(std::floor(centre - F.Support)); j <= int(std::ceil(centre + F.Support)); ++j) {
                const float w = F.Kernel(centre - float(j));
                // Offsets where the kernel is exactly zero add no contributor at all, for example
                // Lanczos3 at whole-number distances.
                if (w == 0.0f)
                    continue;
                // Indices past an edge are mirrored: -1 becomes 1, S becomes S-1 and S+1 becomes
                // S-2. For very small S the mirror can still fall outside (S = 1, j = 2 gives -1),
                // so such contributors get weight 0.
                int n = j < 0 ? -j : (j >= S ? 2 * S - 1 - j : j);
                all[size_t(i)].push_back({n, (n < 0 || n >= S) ? 0.0f : w});
            }
        } else {
            // When shrinking, the window widens by 1/scale and the kernel is stretched to match,
            // with weights multiplied by scale. For 600 to 150, scale is 149/599, about 0.249, so
            // Lanczos3 reaches about 12 source pixels each side.
            const float width = F.Support / scale;
            for (int j = int(std::floor(centre - width)); j <= int(std::ceil(centre + width)); ++j) {
                const float w = F.Kernel((centre - float(j)) * scale) * scale;
                if (w == 0.0f)
                    continue;
                int n = j < 0 ? -j : (j >= S ? 2 * S - 1 - j : j);
                all[size_t(i)].push_back({n, (n < 0 || n >= S) ? 0.0f : w});
            }
        }
    }
    return all;
}

// The sum is clamped to 0..255, and values inside that range are rounded half to even by
// nearbyintf.
uint8_t Channel(float Sum) {
    return Sum > 255.0f ? 255 : (Sum < 0.0f ? 0 : uint8_t(std::nearbyintf(Sum)));
}

void PlainResize(const TDibGraphic& S, TDibGraphic& D, int W, int H, int Filter, TImageFormat Format) {
    const TResizeFilter& f = kResizeFilters[Filter];
    // The source palette is kept only when the format does not change; the resolution is always
    // copied.
    D.NewImage(W, H, Format, Format == S.ImageFormat() ? &S.LogPalette : nullptr, uint16_t(S.XDpi()),
               uint16_t(S.YDpi()));
    const int sw = S.Width(), sh = S.Height();
    TDibGraphic work;
    // The intermediate image is destination-wide and source-high, in true colour, so palette
    // formats lose nothing between the passes.
    work.NewImage(W, sh, ifTrueColor, nullptr, 0, 0);
    const auto cols = PlainContributors(sw, W, f), rows = PlainContributors(sh, H, f);
    auto weighted = [](const std::vector<TPlainContributor>& list, auto pixelAt) {
        float r = 0, g = 0, b = 0;
        for (const auto& c : list) {
            if (c.Weight == 0.0f)
                continue; // its index may lie outside: weight 0 adds nothing
            const TColor p = pixelAt(c.Index);
            // The sums are built in contributor order in single precision, because the transform's
            // output must match to the last bit.
            r += c.Weight * float(RedOf(p));
            g += c.Weight * float(GreenOf(p));
            b += c.Weight * float(BlueOf(p));
        }
        return RGBToColor(Channel(r), Channel(g), Channel(b));
    };
    // The horizontal pass runs first and rounds to 8 bits before the vertical pass, so swapping
    // the passes would change the results.
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < W; ++x)
            work.SetPixel(x, y, weighted(cols[size_t(x)], [&](int n) { return S.GetPixel(n, y); }));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            D.SetPixel(x, y, weighted(rows[size_t(y)], [&](int n) { return work.GetPixel(x, n); }));
}

TEST(Resize, FilteredResamplingMatchesThePlainDefinition) {
    struct {
        TImageFormat Source, Dest;
        int SW, SH, DW, DH, Filter;
    } cases[] = {
        {ifTrueColor, ifTrueColor, 600, 400, 150, 100, 4}, // Lanczos3 down, threaded
        {ifTrueColor, ifTrueColor, 150, 100, 300, 200, 5}, // Mitchell up
        {ifTrueColor, ifTrueColor, 31, 17, 7, 40, 0},      {ifTrueColor, ifTrueColor, 31, 17, 45, 9, 1},
        {ifTrueColor, ifTrueColor, 12, 30, 5, 5, 2},       {ifTrueColor, ifTrueColor, 9, 9, 20, 3, 3},
        {ifTrueColor, ifTrueColor, 1, 1, 4, 3, 4},         {ifTrueColor, ifTrueColor, 1, 8, 3, 2, 5},
        {ifColor256, ifColor256, 40, 30, 23, 61, 4},       {ifBlackWhite, ifGray256, 33, 20, 12, 50, 3},
        {ifTrueColor, ifColor16, 300, 240, 280, 250, 5},   {ifGray16, ifBlackWhite, 20, 20, 30, 9, 0},
    };
    for (const auto& c : cases) {
        TDibGraphic source, fast, plain;
        if (c.Source == ifTrueColor && c.SW > 100)
            MakePhoto(source, c.SW, c.SH, 21);
        else
            MakeNoise(source, c.Source, c.SW, c.SH, 21);
        TResizeTransform resize;
        resize.Interpolated = true;
        resize.Width = c.DW, resize.Height = c.DH;
        resize.Filter = uint8_t(c.Filter);
        // The destination format is overridden only when it differs from the source's.
        resize.OverrideDestFormat = c.Dest != c.Source;
        resize.DestFormat = c.Dest;
        TProgressLog log;
        log.Attach(resize);
        resize.ApplyOnDest(source, fast);
        PlainResize(source, plain, c.DW, c.DH, c.Filter, c.Dest);
        EXPECT_TRUE(SameImage(fast, plain)) << c.SW << "x" << c.SH << " to " << c.DW << "x" << c.DH
                                            << " filter " << c.Filter;
        EXPECT_TRUE(log.RisesOnceTo100());
    }
}

// A uniform colour must come through exactly, which needs each pixel's triangle weights to add up
// to 1. Going from 10 x 6 to 19 x 11 gives a scale of 2 both ways.
TEST(Resize, EdgesMapExactlyAndUniformStaysUniform) {
    TDibGraphic source, dest;
    source.NewImage(10, 6, ifTrueColor, nullptr, 0, 0);
    source.Fill(0x406080);
    TResizeTransform resize;
    resize.Interpolated = true;
    resize.Filter = 0; // Triangle weights sum to 1 on enlarging
    resize.Width = 19, resize.Height = 11;
    resize.ApplyOnDest(source, dest);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 19; ++x)
            ASSERT_EQ(dest.GetPixel(x, y), 0x406080u) << x << "," << y;
}

// With interpolation, a width or height of 1 is refused, and so is an empty source.
TEST(Resize, TooSmall) {
    TDibGraphic source, empty, dest;
    MakeNoise(source, ifTrueColor, 8, 8, 22);
    TResizeTransform resize;
    resize.Interpolated = true;
    struct {
        int W, H;
        const char* Message;
    } cases[] = {{1, 5, "Destination graphic too small"}, {5, 1, "Destination graphic too small"}};
    for (const auto& c : cases) {
        resize.Width = c.W, resize.Height = c.H;
        try {
            resize.ApplyOnDest(source, dest);
            ADD_FAILURE() << "no error";
        } catch (const ELumivorError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
    resize.Width = resize.Height = 5;
    try {
        resize.ApplyOnDest(empty, dest);
        ADD_FAILURE() << "no error";
    } catch (const ELumivorError& e) {
        EXPECT_STREQ(e.what(), "Source graphic too small");
    }
    // Without interpolation a 1 x n result is fine.
    resize.Interpolated = false;
    resize.Width = 1, resize.Height = 5;
    resize.ApplyOnDest(source, dest);
    EXPECT_EQ(dest.Width(), 1);
    // Without interpolation, row 4 of 5 takes source row 6 of 8, and column 0 takes column 0.
    EXPECT_EQ(dest.GetPixel(0, 4), source.GetPixel(0, 6));
}

// Without interpolation, each of the 4 x 2 pixels covers a 2 x 2 block of the 8 x 4 result, so
// destination (7, 3) comes from the red source pixel (3, 1).
TEST(Resize, StretchIntoGreyMapsToNearestGrey) {
    TDibGraphic source, dest;
    source.NewImage(4, 2, ifTrueColor, nullptr, 72, 72);
    source.Fill(0x0A0A0B);
    source.SetPixel(3, 1, 0xFF0000);
    TResizeTransform resize;
    resize.Width = 8, resize.Height = 4;
    resize.OverrideDestFormat = true;
    resize.DestFormat = ifGray256;
    resize.ApplyOnDest(source, dest);
    ASSERT_EQ(dest.ImageFormat(), ifGray256);
    EXPECT_TRUE(dest.LogPalette == *DefaultPalette(ifGray256));
    // The near-grey fill maps to grey index 10.
    EXPECT_EQ(dest.GetPixelIndex(0, 0), 10);
    EXPECT_EQ(dest.GetPixelIndex(7, 3), 85); // nearest grey to pure red
    EXPECT_EQ(dest.XDpi(), 72);
}

// Filter 5 is the last table entry, and filter 200 must give the same image.
TEST(Resize, FilterPastTheTableUsesTheLast) {
    TDibGraphic source, a, b;
    MakeNoise(source, ifTrueColor, 20, 20, 23);
    TResizeTransform resize;
    resize.Interpolated = true;
    resize.Width = resize.Height = 9;
    resize.Filter = 5;
    resize.ApplyOnDest(source, a);
    resize.Filter = 200;
    resize.ApplyOnDest(source, b);
    EXPECT_TRUE(SameImage(a, b));
}

} // namespace
