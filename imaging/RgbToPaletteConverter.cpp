/*
 * Finds the palette entry nearest to a colour by squared red, green and blue distance, with a
 * direct-mapped cache in front. Each colour maps to one slot by Color modulo kCacheSlots, and a
 * miss runs NearestPaletteIndex and overwrites that slot.
 */
#include "imaging/RgbToPaletteConverter.h"

TRgbToPaletteConverter::TRgbToPaletteConverter(const TLogPalette& Palette) : m_Palette(Palette) {}

int NearestPaletteIndex(const TLogPalette& Palette, TColor Color) {
    const int r = RedOf(Color), g = GreenOf(Color), b = BlueOf(Color);
    // Entries past 256 are never searched, so a count above 256 behaves like 256, and a count of 0
    // leaves best at 0.
    const int count = Palette.palNumEntries > 256 ? 256 : Palette.palNumEntries;
    int best = 0;
    int bestDistance = 0x7FFFFFFF;
    for (int i = 0; i < count; ++i) {
        const TPaletteEntry& e = Palette.palPalEntry[i];
        const int dr = r - e.peRed, dg = g - e.peGreen, db = b - e.peBlue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            // An exact match cannot be beaten, so the search stops at the first one.
            if (distance == 0)
                break;
        }
    }
    return best;
}

int TRgbToPaletteConverter::RgbToIndex(TColor Color) {
    // Colours 5 and 1025 share slot 5, so looking them up in turn evicts each in turn; a slot
    // whose Index is still 0xFFFF has never been filled.
    TSlot& slot = m_Cache[Color % kCacheSlots];
    if (slot.Index != 0xFFFF && slot.Color == Color)
        return slot.Index;
    const int index = NearestPaletteIndex(m_Palette, Color);
    slot.Color = Color;
    slot.Index = static_cast<uint16_t>(index);
    return index;
}
