#pragma once

#include "imaging/DibGraphic.h"

#include <cmath>
#include <cstdint>
#include <functional>

// Helpers shared by the transforms: rounding, row access and the two-thread row runner.

// Nearest integer, halves to the even neighbour (the default floating-point rounding
// mode; the transforms never change it). Adding and taking away 1.5 * 2^52 (2^23 for
// float) leaves exactly that rounding for smaller magnitudes and needs no library
// call on processors without a rounding instruction.
inline double RoundHalfEven(double Value) {
    constexpr double kShift = 6755399441055744.0; // 1.5 * 2^52
    if (std::fabs(Value) < 2251799813685248.0)    // 2^51
        return (Value + kShift) - kShift;
    return std::nearbyint(Value);
}
inline float RoundHalfEven(float Value) {
    constexpr float kShift = 12582912.0f; // 1.5 * 2^23
    if (std::fabs(Value) < 4194304.0f)    // 2^22
        return (Value + kShift) - kShift;
    return std::nearbyintf(Value);
}

// Writes row Y of Source as Width blue-green-red triples into Out, the colours that
// GetPixel gives.
void ReadRowBgr(const TDibGraphic& Source, int Y, uint8_t* Out);

// The index that SetPixelIndex really stores for Index in an image of Format (the low
// bits the pixel holds; on ifBlackWhite any value above 0 is 1).
int StoredIndex(TImageFormat Format, int Index);

// Runs Body(FirstRow, EndRow) over rows 0..Rows-1 in bands, on two threads when the
// work is large enough (Rows * PixelsPerRow), and calls RowDone(Row) on the calling
// thread for every row in ascending order once the band holding it is finished. So
// progress handlers see the same sequence as with one thread. Body must only touch
// what belongs to its own rows. Body (an allocation failing, on either thread) and
// RowDone may throw: that stops further bands and is passed on after both threads
// have ended. Without a second thread to be had, the calling thread does every band.
// BandRows 0 picks bands of about 64K pixels.
void RunRowBands(int Rows, int64_t PixelsPerRow, const std::function<void(int, int)>& Body,
                 const std::function<void(int)>& RowDone, int BandRows = 0);

// Work below this many pixels runs on the calling thread alone.
constexpr int64_t kParallelPixels = 65536;

// Raw pixel values of one bit depth inside a row: the palette index, or for 24 bits the
// blue-green-red bytes packed as 0x00RRGGBB. Moving these values moves palette images
// by index and true-colour images by colour.
template <int Bits> struct TPixelOps;
template <> struct TPixelOps<1> {
    static uint32_t Get(const uint8_t* Row, int X) { return (Row[X >> 3] >> (7 - (X & 7))) & 1; }
    static void Set(uint8_t* Row, int X, uint32_t V) {
        const uint8_t mask = uint8_t(0x80 >> (X & 7));
        Row[X >> 3] = V ? uint8_t(Row[X >> 3] | mask) : uint8_t(Row[X >> 3] & ~mask);
    }
};
template <> struct TPixelOps<4> {
    static uint32_t Get(const uint8_t* Row, int X) {
        return (X & 1) ? (Row[X >> 1] & 0x0F) : (Row[X >> 1] >> 4);
    }
    static void Set(uint8_t* Row, int X, uint32_t V) {
        uint8_t& b = Row[X >> 1];
        b = (X & 1) ? uint8_t((b & 0xF0) | (V & 0x0F)) : uint8_t((b & 0x0F) | ((V & 0x0F) << 4));
    }
};
template <> struct TPixelOps<8> {
    static uint32_t Get(const uint8_t* Row, int X) { return Row[X]; }
    static void Set(uint8_t* Row, int X, uint32_t V) { Row[X] = uint8_t(V); }
};
template <> struct TPixelOps<24> {
    static uint32_t Get(const uint8_t* Row, int X) {
        const uint8_t* p = Row + X * 3;
        return RGBToColor(p[2], p[1], p[0]);
    }
    static void Set(uint8_t* Row, int X, uint32_t V) {
        uint8_t* p = Row + X * 3;
        p[0] = BlueOf(V);
        p[1] = GreenOf(V);
        p[2] = RedOf(V);
    }
};

// Calls F(TPixelOps<bits>{}) for the bit count of Format.
template <typename F> void WithPixelOps(TImageFormat Format, F&& Fn) {
    switch (BitCountOfFormat(Format)) {
    case 1:
        Fn(TPixelOps<1>{});
        break;
    case 4:
        Fn(TPixelOps<4>{});
        break;
    case 8:
        Fn(TPixelOps<8>{});
        break;
    default:
        Fn(TPixelOps<24>{});
        break;
    }
}

// A new image of the given size in Source's format, palette and resolution.
void NewImageLike(const TDibGraphic& Source, TDibGraphic& Dest, int Width, int Height);
