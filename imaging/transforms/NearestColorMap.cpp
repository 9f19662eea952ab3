#include "imaging/transforms/NearestColorMap.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Squared distance from v to the interval [Lo, Hi], and to its farther end.
inline int NearGap(int V, int Lo, int Hi) { return V < Lo ? Lo - V : (V > Hi ? V - Hi : 0); }
inline int FarGap(int V, int Lo, int Hi) { return std::max(std::abs(V - Lo), std::abs(V - Hi)); }

} // namespace

TNearestColorMap::TNearestColorMap(const TLogPalette& Palette) {
    const int count = std::min<int>(Palette.palNumEntries, 256);
    for (int i = 0; i < count; ++i) {
        m_Red[i] = Palette.palPalEntry[i].peRed;
        m_Green[i] = Palette.palPalEntry[i].peGreen;
        m_Blue[i] = Palette.palPalEntry[i].peBlue;
    }
    m_CellStart.reserve(513);
    for (int cell = 0; cell < 512; ++cell) {
        m_CellStart.push_back(static_cast<uint32_t>(m_Candidates.size()));
        if (count == 0)
            continue; // no entries: every colour maps to 0, as the plain search does
        const int r0 = (cell >> 6) * 32, g0 = ((cell >> 3) & 7) * 32, b0 = (cell & 7) * 32;
        // The smallest, over all entries, of the largest distance to the cell.
        int bound = 0x7FFFFFFF;
        for (int i = 0; i < count; ++i) {
            const int dr = FarGap(m_Red[i], r0, r0 + 31), dg = FarGap(m_Green[i], g0, g0 + 31),
                      db = FarGap(m_Blue[i], b0, b0 + 31);
            bound = std::min(bound, dr * dr + dg * dg + db * db);
        }
        for (int i = 0; i < count; ++i) {
            const int dr = NearGap(m_Red[i], r0, r0 + 31), dg = NearGap(m_Green[i], g0, g0 + 31),
                      db = NearGap(m_Blue[i], b0, b0 + 31);
            if (dr * dr + dg * dg + db * db <= bound)
                m_Candidates.push_back(static_cast<uint16_t>(i));
        }
    }
    m_CellStart.push_back(static_cast<uint32_t>(m_Candidates.size()));
}
