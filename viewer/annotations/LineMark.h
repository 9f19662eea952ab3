#pragma once

#include "viewer/annotations/GenericMark.h"

#include <cstdint>

// A straight line across the mark: 0 along the top (at the resizer's box size from the
// edge), 1 down the right side (likewise), 2 from the top-left to the bottom-right
// corner, 3 from the bottom-left to the top-right corner; any other direction draws
// nothing. Drawn with a plain copy, whatever the canvas was set to before.
class TLineMark : public TGenericMark {
public:
    explicit TLineMark(TObject* Owner);
    TMarkKind Kind() const override { return mkLine; }

    int PenWidth() const { return m_PenWidth; }
    void SetPenWidth(int Value);
    uint8_t LineDirection() const { return m_LineDirection; }
    void SetLineDirection(uint8_t Value);

    TMarkBitmap CreateBitmap() const override;
    void WriteMark(TAnnotationWriter& Writer) const override;
    void ReadMark(TAnnotationReader& Reader) override;

private:
    int m_PenWidth = 4;
    uint8_t m_LineDirection = 2;
};
