#pragma once

#include "viewer/annotations/GenericMark.h"

// A filled or outlined rectangle. As a highlighter (Highlight) it is combined with the
// image by AND, so that a filled one darkens what lies under it like a marker pen.
class TRectangleMark : public TGenericMark {
public:
    explicit TRectangleMark(TObject* Owner);
    TMarkKind Kind() const override { return mkRectangle; }

    int PenWidth() const { return m_PenWidth; }
    void SetPenWidth(int Value);
    bool Highlight() const { return m_Highlight; }
    void SetHighlight(bool Value);
    bool Filled() const { return m_Filled; }
    void SetFilled(bool Value);

    TMarkBitmap CreateBitmap() const override;
    TCopyMode CopyMode() const override { return m_Highlight ? cmSrcAnd : cmSrcCopy; }
    void WriteMark(TAnnotationWriter& Writer) const override;
    void ReadMark(TAnnotationReader& Reader) override;

private:
    int m_PenWidth = 4;
    bool m_Highlight = true;
    bool m_Filled = true;
};

// The pen of width Width centred on a line at coordinate C covers [C - Width / 2,
// C - Width / 2 + Width); at least one pixel.
struct TPenBand {
    int First;
    int Count;
};
TPenBand PenBand(int C, int Width);
