#pragma once

#include "imaging/ImageFormat.h"

#include <cstdint>

// Finds the nearest entry of a palette for a colour, with a small hashed cache.
// The palette is read live: an owner that changes it in place keeps getting cached
// indices for colours already looked up. Not thread-safe (one owner thread).
class TRgbToPaletteConverter {
public:
    explicit TRgbToPaletteConverter(const TLogPalette& Palette);

    // Color is 0x00RRGGBB. Smallest squared distance of red, green and blue; the
    // first entry wins a tie. Returns 0 for a palette without entries.
    int RgbToIndex(TColor Color);

    static constexpr int kCacheSlots = 1020;

private:
    struct TSlot {
        TColor Color = 0;
        uint16_t Index = 0xFFFF; // 0xFFFF: empty
    };

    const TLogPalette& m_Palette;
    TSlot m_Cache[kCacheSlots];
};

// The plain nearest-entry search the converter caches.
int NearestPaletteIndex(const TLogPalette& Palette, TColor Color);
