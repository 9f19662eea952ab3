/*
 * Inverts an image in place without changing its format, with one rule per format: row by row for
 * the pixel formats, and through a rebuilt palette for the colour-palette formats. ApplyOnDest
 * copies Source into Dest and then runs Apply on Dest, so both entry points end in Apply.
 */
#include "imaging/transforms/NegativeTransform.h"

#include "imaging/transforms/TransformSupport.h"

#include <cstring>
#include <vector>

void TNegativeTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
    Dest.Assign(&Source);
    Apply(Dest);
}

void TNegativeTransform::Apply(TDibGraphic& Graphic) {
    // An empty image returns before StartProgress, so no progress is fired.
    if (Graphic.IsEmpty())
        return;
    StartProgress();
    const int w = Graphic.Width(), h = Graphic.Height();
    const int stride = Graphic.BytesPerLine();
    switch (Graphic.ImageFormat()) {
    case ifBlackWhite:
        // Every byte of the stride is inverted, including the padding bits.
        for (int y = 0; y < h; ++y) {
            uint8_t* row = Graphic.ScanLine(y);
            for (int i = 0; i < stride; ++i)
                row[i] = uint8_t(~row[i]);
            Progress(y, 0, h - 1);
        }
        break;
    case ifGray16:
        // Each nibble n becomes 15 - n, which is n xor 15.
        for (int y = 0; y < h; ++y) {
            uint8_t* row = Graphic.ScanLine(y);
            for (int i = 0; i < stride; ++i)
                row[i] = uint8_t(row[i] ^ 0xFF);
            Progress(y, 0, h - 1);
        }
        break;
    case ifColor16:
    case ifColor256: {
        TLogPalette inverted = Graphic.LogPalette;
        for (int i = 0; i < inverted.palNumEntries && i < 256; ++i) {
            TPaletteEntry& e = inverted.palPalEntry[i];
            e.peRed = uint8_t(255 - e.peRed);
            e.peGreen = uint8_t(255 - e.peGreen);
            e.peBlue = uint8_t(255 - e.peBlue);
        }
        // The indices are saved before NewImage and written back after it, so only the palette
        // changes; the progress loop below does nothing but report.
        const size_t size = size_t(Graphic.ImageSize());
        std::vector<uint8_t> pixels(Graphic.Bits(), Graphic.Bits() + size);
        const int xdpi = Graphic.XDpi(), ydpi = Graphic.YDpi();
        Graphic.NewImage(w, h, Graphic.ImageFormat(), &inverted, uint16_t(xdpi), uint16_t(ydpi));
        std::memcpy(Graphic.Bits(), pixels.data(), size);
        for (int y = 0; y < h; ++y)
            Progress(y, 0, h - 1);
        break;
    }
    case ifGray256:
    case ifTrueColor: {
        // Every byte b becomes 255 - b (channels of true colour alike); the padding stays.
        const int bytes = Graphic.ImageFormat() == ifTrueColor ? w * 3 : w;
        for (int y = 0; y < h; ++y) {
            uint8_t* row = Graphic.ScanLine(y);
            for (int i = 0; i < bytes; ++i)
                row[i] = uint8_t(255 - row[i]);
            Progress(y, 0, h - 1);
        }
        break;
    }
    }
    EndProgress();
}
