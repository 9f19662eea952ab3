/*
 * Gamma-corrects an image into a true-colour result through one 256-entry lookup table applied to
 * every channel byte of each converted row; SetGamma bounds the exponent that BuildTable uses.
 */
#include "imaging/transforms/GammaTransform.h"

#include "imaging/LvMisc.h"
#include "imaging/transforms/TransformSupport.h"

#include <algorithm>
#include <cmath>

void TGammaTransform::SetGamma(double Value) {
    m_Gamma = std::isnan(Value) ? 1.0 : std::clamp(Value, 0.1, 7.0);
}

void TGammaTransform::BuildTable(uint8_t (&Table)[256]) const {
    Table[0] = 0;
    for (int i = 1; i < 256; ++i) {
        // With Gamma 2.0, i = 64 gives (64 / 255)^0.5 * 255 = 127.75, stored as 128; a Gamma above
        // 1 brightens and one below 1 darkens.
        const double v = RoundHalfEven(Power(i / 255.0, 1.0 / m_Gamma) * 255.0);
        Table[i] = uint8_t(std::clamp(v, 0.0, 255.0));
    }
}

void TGammaTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
    if (&Source == &Dest) {
        Apply(Dest);
        return;
    }
    StartProgress();
    const int w = Source.Width(), h = Source.Height();
    Dest.NewImage(w, h, ifTrueColor, nullptr, static_cast<uint16_t>(Source.XDpi()),
                  static_cast<uint16_t>(Source.YDpi()));
    uint8_t table[256];
    BuildTable(table);
    const bool direct = Source.ImageFormat() == ifTrueColor;
    RunRowBands(
        h, w,
        [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uint8_t* out = Dest.ScanLine(y);
                // For a source that is not true colour, the row is first converted into Dest's own
                // scan line as blue-green-red bytes and then remapped in place, so in and out are
                // the same buffer.
                const uint8_t* in = out;
                if (direct)
                    in = Source.ScanLine(y);
                else
                    ReadRowBgr(Source, y, out);
                for (int i = 0; i < w * 3; ++i)
                    out[i] = table[in[i]];
            }
        },
        [&](int y) { Progress(y, 0, h - 1); });
    EndProgress();
}
