#pragma once

#include "imaging/Graphic.h"

#include <QImage>

// The platform's bitmap object: a QImage stands in for the bitmap handle (the screen
// grab hands one over in that form). Reading and writing BMP files goes through the
// platform's picture loader.
class TBitmap : public TGraphic {
public:
    std::string ClassName() const override { return "TBitmap"; }

    // The bitmap itself; a null image is an empty bitmap.
    QImage Handle;

    // Bits per pixel of the bitmap (0 when empty).
    int PixelFormat() const { return Handle.isNull() ? 0 : Handle.depth(); }
    // Makes the bitmap 24 bits per pixel and Width x Height, keeping what fits.
    void SetSize24(int Width, int Height);

    void SetWidth(int Value) override;
    void SetHeight(int Value) override;
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    // Stretches the bitmap into Rect on Canvas.
    void Draw(TCanvas& Canvas, const TRect& Rect) override;

protected:
    int GetWidth() const override { return Handle.width(); }
    int GetHeight() const override { return Handle.height(); }
    bool GetEmpty() const override { return Handle.isNull(); }
};
