#pragma once

#include "imaging/transforms/ImageTransform.h"

#include <cstdint>
#include <vector>

// Scales an image to Width x Height. Interpolated: two separable passes of the filter
// Filter (ResizeFilters.h), horizontal first, true-colour arithmetic in single
// precision. Otherwise a nearest-neighbour stretch that maps colours into the
// destination format. The result has DestFormat when OverrideDestFormat is set, else
// the source's format; it keeps the source's palette only when the format is the same.
class TResizeTransform : public TImageTransform {
public:
    std::string ClassName() const override { return "TResizeTransform"; }
    // Interpolated: raises ELumivorError "Source graphic too small" for an empty
    // source and "Destination graphic too small" when Width or Height is 1 or less.
    void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) override;

    int32_t Width = 300, Height = 200;
    bool Interpolated = false;
    uint8_t Filter = 0; // index into kResizeFilters; values past the table use the last
    bool OverrideDestFormat = false;
    TImageFormat DestFormat = ifTrueColor;

    // One source pixel's share in a destination pixel.
    struct TContributor {
        int Index;
        float Weight;
    };
    // The contributors of every destination position along one axis, in the order
    // they are summed: source size SourceSize, destination size DestSize (at least 1
    // each). Entries whose mirrored index would still lie outside the source carry
    // weight 0 and are left out, which does not change any sum.
    static std::vector<std::vector<TContributor>> Contributors(int SourceSize, int DestSize,
                                                               int FilterIndex);
};
