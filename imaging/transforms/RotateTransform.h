#pragma once

#include "imaging/transforms/ImageTransform.h"

// Rotation clockwise by Angle degrees. Whole angles that are quarter turns move pixels
// exactly; any other angle rotates by nearest neighbour into a larger image whose
// uncovered pixels take BackgroundColor. Keeps format, palette and resolution.
class TRotateTransform : public TImageTransform {
public:
    std::string ClassName() const override { return "TRotateTransform"; }
    // Raises ELumivorError "Invalid rotation angle" for an angle that is not a finite number.
    void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

    double Angle = 90.0;                // degrees, clockwise
    TColor BackgroundColor = 0xFFFFFF;  // 0x00RRGGBB

    // The quarter turn of Angle: 0, 90, 180 or 270, or -1 when Angle is not a whole
    // number of degrees (to three decimals) or is not a quarter turn.
    static int QuarterTurnOf(double Angle);

    virtual void Rotate90(const TDibGraphic& Source, TDibGraphic& Dest);
    virtual void Rotate180(const TDibGraphic& Source, TDibGraphic& Dest);
    virtual void Rotate270(const TDibGraphic& Source, TDibGraphic& Dest);
    virtual void RotateArbitrary(const TDibGraphic& Source, TDibGraphic& Dest);
};
