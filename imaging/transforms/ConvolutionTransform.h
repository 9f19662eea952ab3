#pragma once

#include "imaging/transforms/ImageTransform.h"

#include <cstdint>

// A 3 x 3 convolution into a true-colour image. Row A of the kernel applies to the row
// above the pixel, B to its own row, C to the row below; column 1 to the left
// neighbour, 3 to the right one. Each channel is the integer sum of coefficient times
// channel, 0 when negative, else the sum divided by Divisor (truncating) and capped at
// 255. The border rows and columns are copied unchanged; images smaller than 3 x 3
// come back as a copy in their own format.
class TConvolutionTransform : public TImageTransform {
public:
    std::string ClassName() const override { return "TConvolutionTransform"; }
    // A Divisor of 0 is taken, and stored, as 1.
    void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

    int8_t A1 = 0, A2 = 0, A3 = 0;
    int8_t B1 = 0, B2 = 1, B3 = 0;
    int8_t C1 = 0, C2 = 0, C3 = 0;
    int8_t Divisor = 1;

protected:
    // Sets the kernel for this application (the sharpen and smooth factors).
    virtual void PrepareKernel() {}
};

// -1 -2 -1 / -2 B2 -2 / -1 -2 -1 with a = rnd((100 - Factor) / 4), B2 = a + 15,
// Divisor = a + 3.
class TSharpenTransform : public TConvolutionTransform {
public:
    TSharpenTransform();
    std::string ClassName() const override { return "TSharpenTransform"; }
    // 0 to 100; larger values are taken as 100.
    uint8_t Factor() const { return m_Factor; }
    void SetFactor(int Value);

protected:
    void PrepareKernel() override;

private:
    uint8_t m_Factor = 10;
};

// 1 2 1 / 2 B2 2 / 1 2 1 with a = rnd((100 - Factor) / 4), B2 = a + 15, Divisor = a + 27.
class TSmoothTransform : public TConvolutionTransform {
public:
    TSmoothTransform();
    std::string ClassName() const override { return "TSmoothTransform"; }
    uint8_t Factor() const { return m_Factor; }
    void SetFactor(int Value);

protected:
    void PrepareKernel() override;

private:
    uint8_t m_Factor = 20;
};

// 1 1 1 / 1 -8 1 / 1 1 1.
class TEdgeTransform : public TConvolutionTransform {
public:
    TEdgeTransform();
    std::string ClassName() const override { return "TEdgeTransform"; }
};

// -1 -1 0 / -1 1 1 / 0 1 1.
class TEmbossTransform : public TConvolutionTransform {
public:
    TEmbossTransform();
    std::string ClassName() const override { return "TEmbossTransform"; }
};
