#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/Exceptions.h"

#include <functional>
#include <string>

LUMIVOR_EXCEPTION_CLASS(EPNGError);

// Receives the PNG library's warnings (reading or writing goes on). The program shows
// them in a message box titled "PNG Error"; the default writes them to standard
// error. Set it once at start, before any PNG is read.
using TPngWarningHook = std::function<void(const std::string& Message)>;
void SetPngWarningHook(TPngWarningHook Hook);

// Whether the samples of a PNG with a gAMA chunk are corrected for a screen gamma of
// kPngScreenGamma as they are read (true, the default: what the viewer shows) or kept
// as stored (false: converters, which write the file's gamma back unchanged). Set it
// before reading; it applies to every PNG read afterwards.
void SetPngDisplayGamma(bool Correct);
constexpr double kPngScreenGamma = 2.0;

// PNG files through libpng. Reads every colour type and depth into the nearest
// TDibGraphic format (16-bit samples stripped to 8, alpha composited away against a
// background); writes grey, palette or RGB at the image's own depth.
class TPngGraphic : public TDibGraphic {
public:
    using TInherited = TDibGraphic;
    std::string ClassName() const override { return "TPngGraphic"; }
    std::unique_ptr<TDibGraphic> CreateNew() const override {
        return std::make_unique<TPngGraphic>();
    }

    double FileGamma = 0.5; // the gAMA read from the file; written when not corrected
    // True when the reader corrected the samples for the screen: they then have the
    // screen gamma's inverse, and that is the gAMA written.
    bool DisplayCorrected = false;
    TColor BackgroundColor = 0;  // compositing background; written as bKGD
    TColor TransparentColor = 0; // written as the tRNS colour
    bool IgnoreFileBackground = false;
    uint8_t CompressionLevel = 1; // 0 → zlib 1, 1 → 5, 2 → 9, other → library default
    bool Interlaced = true;       // write Adam7
    bool HasBackground = false;   // write bKGD
    bool HasTransparency = false; // write tRNS

    // From another TPngGraphic the nine fields above come along.
    void Assign(const TGraphic* Source) override;

    void LoadImage(TStream& Stream, int ImageIndex) override;
    void SaveToStream(TStream& Stream) override;
};
