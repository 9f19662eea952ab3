#pragma once

#include "imaging/ImageFormat.h"

#include <cstdint>
#include <vector>

// The nearest palette entry for a colour, exactly as NearestPaletteIndex finds it
// (smallest squared distance of red, green and blue, the lowest index on a tie), but
// fast for many distinct colours: the colour cube is cut into 8 x 8 x 8 cells and each
// cell keeps, in index order, only the entries that can be nearest to some colour in
// it. An entry is dropped from a cell only when another entry is strictly nearer to
// every colour of the cell, so the search over the kept entries gives the same index.
//
// The palette is copied at construction. IndexOf is const and thread-safe.
class TNearestColorMap {
public:
    explicit TNearestColorMap(const TLogPalette& Palette);

    int IndexOf(uint8_t Red, uint8_t Green, uint8_t Blue) const {
        const int cell = CellOf(Red, Green, Blue);
        const uint16_t* entry = m_Candidates.data() + m_CellStart[cell];
        const uint16_t* end = m_Candidates.data() + m_CellStart[cell + 1];
        int best = 0;
        int bestDistance = 0x7FFFFFFF;
        for (; entry != end; ++entry) {
            const int i = *entry;
            const int dr = Red - m_Red[i], dg = Green - m_Green[i], db = Blue - m_Blue[i];
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return best;
    }
    int IndexOf(TColor Color) const { return IndexOf(RedOf(Color), GreenOf(Color), BlueOf(Color)); }

private:
    static int CellOf(uint8_t R, uint8_t G, uint8_t B) {
        return ((R >> 5) << 6) | ((G >> 5) << 3) | (B >> 5);
    }

    int m_Red[256] = {}, m_Green[256] = {}, m_Blue[256] = {};
    std::vector<uint32_t> m_CellStart; // 513 offsets into m_Candidates
    std::vector<uint16_t> m_Candidates;
};
