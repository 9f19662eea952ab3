#pragma once

#include "viewer/annotations/GenericMark.h"

#include <QImage>

#include <cstdint>
#include <vector>

// A small picture stretched over the mark, or a box of MarkColor while it has none.
// Transparent leaves out the picture's pixels of its bottom-left pixel's colour.
//
// The picture is a packed device-independent bitmap (TDibGraphic::SaveToDib) owned by
// the mark. In the annotation string it travels as a plain-text portable anymap file
// (P1, P2 or P3), so the string holds no zero bytes.
class TImageMark : public TGenericMark {
public:
    explicit TImageMark(TObject* Owner);
    TMarkKind Kind() const override { return mkImage; }

    // Empty when the mark has no picture.
    const std::vector<uint8_t>& Picture() const { return m_Picture; }
    // Raises the bitmap reader's error for a block that is not a packed DIB; the mark
    // keeps its old picture then.
    void SetPicture(std::vector<uint8_t> Value);
    bool HasPicture() const { return !m_Picture.empty(); }
    bool Transparent() const { return m_Transparent; }
    void SetTransparent(bool Value);

    TMarkBitmap CreateBitmap() const override;
    void WriteMark(TAnnotationWriter& Writer) const override;
    void ReadMark(TAnnotationReader& Reader) override;

private:
    std::vector<uint8_t> m_Picture;
    QImage m_PictureImage; // the picture decoded, 32-bit
    bool m_Transparent = false;
};
