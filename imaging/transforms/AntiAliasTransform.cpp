/*
 * Scales a black-and-white image into a 256-grey image by averaging blocks of source pixels. Apply
 * passes only non-empty ifBlackWhite images on to the base Apply. ApplyOnDest first computes the
 * column and row block boundaries. It then counts the black pixels of each block and writes one
 * grey byte per block, reporting progress once per output row.
 */
#include "imaging/transforms/AntiAliasTransform.h"

#include "imaging/transforms/TransformSupport.h"

#include <vector>

void TAntiAliasTransform::Apply(TDibGraphic& Graphic) {
    if (!Graphic.IsEmpty() && Graphic.ImageFormat() == ifBlackWhite)
        TImageTransform::Apply(Graphic);
}

void TAntiAliasTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
    if (&Source == &Dest) {
        Apply(Dest);
        return;
    }
    if (Source.IsEmpty() || Source.ImageFormat() != ifBlackWhite) {
        Dest.Assign(&Source);
        return;
    }
    StartProgress();
    const int sw = Source.Width(), sh = Source.Height();
    // A Width or Height of 0 keeps that dimension of the source.
    const int w = Width == 0 ? sw : Width, h = Height == 0 ? sh : Height;
    Dest.NewImage(w, h, ifGray256, nullptr, static_cast<uint16_t>(Source.XDpi()),
                  static_cast<uint16_t>(Source.YDpi()));

    // Block boundaries; a block takes rows rb[k]..rb[k+1] inclusive and columns
    // cb[i]..cb[i+1]-1.
    std::vector<int> cb(size_t(w) + 1), rb(size_t(h) + 1);
    for (int i = 0; i < w; ++i)
        cb[size_t(i)] = int(double(sw) / w * i);
    // Boundaries come from truncating sw / w * i; for example sw = 10 and w = 4 give cb = {0, 2,
    // 5, 7} and then 9 from this line.
    cb[size_t(w)] = sw - 1;
    for (int k = 0; k < h; ++k)
        rb[size_t(k)] = int(double(sh) / h * k);
    rb[size_t(h)] = sh - 1;

    for (int k = 0; k < h; ++k) {
        uint8_t* out = Dest.ScanLine(k);
        for (int i = 0; i < w; ++i) {
            int total = 0, black = 0;
            for (int y = rb[size_t(k)]; y <= rb[size_t(k) + 1]; ++y) {
                const uint8_t* row = Source.ScanLine(y);
                for (int x = cb[size_t(i)]; x < cb[size_t(i) + 1]; ++x) {
                    ++total;
                    // A pixel counts as black when its bit reads 0.
                    black += TPixelOps<1>::Get(row, x) == 0;
                }
            }
            int grey;
            // With total = 16, fewer than 2 black gives white, fewer than 2 white gives black, and
            // 4 black gives 12 * 255 / 16 = 191. A block with no columns has total 0 and black 0,
            // so it takes this first branch and never reaches the division.
            if (black == 0)
                grey = 255;
            else if (black == total || total - black < total / 8)
                grey = 0;
            else if (black < total / 8)
                grey = 255;
            else
                grey = (total - black) * 255 / total;
            out[i] = uint8_t(grey);
        }
        Progress(k, 0, h - 1);
    }
    EndProgress();
}
