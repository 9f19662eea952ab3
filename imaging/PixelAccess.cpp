// The pixel readers and writers of TDibGraphic, one pair per bit depth, chosen once
// per NewImage so that the per-pixel path has no format switch.
#include "imaging/DibGraphic.h"
#include "imaging/PixelAccess.h"

namespace {

inline const TPaletteEntry& EntryOf(const TDibGraphic& G, int Index) {
    return G.LogPalette.palPalEntry[Index];
}

// ---- 1 bit: eight pixels a byte, leftmost in the most significant bit
int ReadIndex1(const TDibGraphic& G, int X, int Y) {
    return (G.ScanLine(Y)[X >> 3] >> (7 - (X & 7))) & 1;
}
void WriteIndex1(TDibGraphic& G, int X, int Y, int Index) {
    uint8_t& byte = G.ScanLine(Y)[X >> 3];
    const uint8_t mask = uint8_t(0x80 >> (X & 7));
    if ((Index & 0xFF) > 0)
        byte |= mask;
    else
        byte &= uint8_t(~mask);
}

// ---- 4 bits: two pixels a byte, the left one in the high nibble
int ReadIndex4(const TDibGraphic& G, int X, int Y) {
    const uint8_t byte = G.ScanLine(Y)[X >> 1];
    return (X & 1) ? (byte & 0x0F) : (byte >> 4);
}
void WriteIndex4(TDibGraphic& G, int X, int Y, int Index) {
    uint8_t& byte = G.ScanLine(Y)[X >> 1];
    const uint8_t value = uint8_t(Index & 0x0F);
    byte = (X & 1) ? uint8_t((byte & 0xF0) | value) : uint8_t((byte & 0x0F) | (value << 4));
}

// ---- 8 bits: one byte a pixel
int ReadIndex8(const TDibGraphic& G, int X, int Y) { return G.ScanLine(Y)[X]; }
void WriteIndex8(TDibGraphic& G, int X, int Y, int Index) {
    G.ScanLine(Y)[X] = uint8_t(Index);
}

template <int (*Read)(const TDibGraphic&, int, int)>
TColor ReadPaletteColor(const TDibGraphic& G, int X, int Y) {
    return PaletteEntryColor(EntryOf(G, Read(G, X, Y)));
}

template <void (*Write)(TDibGraphic&, int, int, int)>
void WritePaletteColor(TDibGraphic& G, int X, int Y, TColor Color) {
    Write(G, X, Y, G.ColorConverter()->RgbToIndex(Color & 0xFFFFFF));
}

// ---- 24 bits: blue, green, red
TColor ReadColor24(const TDibGraphic& G, int X, int Y) {
    const uint8_t* p = G.ScanLine(Y) + X * 3;
    return RGBToColor(p[2], p[1], p[0]);
}
void WriteColor24(TDibGraphic& G, int X, int Y, TColor Color) {
    uint8_t* p = G.ScanLine(Y) + X * 3;
    p[0] = BlueOf(Color);
    p[1] = GreenOf(Color);
    p[2] = RedOf(Color);
}

constexpr TDibGraphic::TPixelAccess kAccess1{ReadPaletteColor<ReadIndex1>,
                                             WritePaletteColor<WriteIndex1>, ReadIndex1,
                                             WriteIndex1};
constexpr TDibGraphic::TPixelAccess kAccess4{ReadPaletteColor<ReadIndex4>,
                                             WritePaletteColor<WriteIndex4>, ReadIndex4,
                                             WriteIndex4};
constexpr TDibGraphic::TPixelAccess kAccess8{ReadPaletteColor<ReadIndex8>,
                                             WritePaletteColor<WriteIndex8>, ReadIndex8,
                                             WriteIndex8};
constexpr TDibGraphic::TPixelAccess kAccess24{ReadColor24, WriteColor24, nullptr, nullptr};

} // namespace

const TDibGraphic::TPixelAccess* PixelAccessFor(TImageFormat Format) {
    static const TDibGraphic::TPixelAccess* const kTable[6] = {&kAccess1, &kAccess4, &kAccess8,
                                                              &kAccess4, &kAccess8, &kAccess24};
    return kTable[Format];
}
