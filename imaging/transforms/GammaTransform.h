#pragma once

#include "imaging/transforms/ImageTransform.h"

#include <cstdint>

// Gamma correction into a true-colour image: each channel i goes through
// T[i] = rnd((i / 255)^(1 / Gamma) * 255), T[0] = 0.
class TGammaTransform : public TImageTransform {
public:
    std::string ClassName() const override { return "TGammaTransform"; }
    void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

    double Gamma() const { return m_Gamma; }
    // Stored within 0.1..7.0; a value that is not a number is stored as 1.0.
    void SetGamma(double Value);

    // The 256-entry table of the current Gamma.
    void BuildTable(uint8_t (&Table)[256]) const;

private:
    double m_Gamma = 1.0;
};
