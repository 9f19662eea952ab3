#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace recorder {

// Encoder of the "MS Video 1" format in its 16-bit (RGB555) flavour.
//
// The picture is cut into 4 x 4 blocks, sent from the bottom block row up, left to right,
// each as one of: a skip run (unchanged since the previous frame), one colour, two colours
// with a 16-bit pixel mask, or two colours for each 2 x 2 quadrant (eight colours). The
// cheapest kind whose squared error stays within a threshold derived from the quality
// (0 to 10000) is taken. The format needs sizes divisible by 4: other sizes are encoded
// as the next multiple of 4 with the last column and row repeated (EncodedWidth/Height).
//
// Not thread-safe; one encoder per stream. Keeps the decoder's picture of the previous
// frame to decide what may be skipped.
class TMsvc1Encoder {
public:
    // KeyFrameEvery <= 0: only the first frame is a key frame.
    TMsvc1Encoder(int Width, int Height, int Quality, int KeyFrameEvery);

    int EncodedWidth() const { return m_EncWidth; }
    int EncodedHeight() const { return m_EncHeight; }

    // Encodes one 24-bit picture (rows bottom-up, Stride bytes apart, blue-green-red) into
    // Out (replaced). Returns true when the result is a key frame. ForceKey makes it one.
    bool Encode(const uint8_t* Dib, size_t Stride, std::vector<uint8_t>& Out,
                bool ForceKey = false);

    // Forgets the previous frame: the next frame is a key frame.
    void Restart() { m_FrameCount = 0; }

private:
    void ToRgb555(const uint8_t* Dib, size_t Stride);

    int m_Width, m_Height, m_EncWidth, m_EncHeight;
    int m_KeyFrameEvery;
    int m_Threshold;     // squared error per block, in 5-bit units, that a cheaper kind may reach
    int m_SkipThreshold; // the same for keeping the previous picture of a block
    long long m_FrameCount = 0;
    std::vector<uint16_t> m_Current;  // source as RGB555, EncWidth x EncHeight, bottom-up
    std::vector<uint16_t> m_Previous; // previous source, for exact-match skips
    std::vector<uint16_t> m_Decoded;  // what a decoder shows after the previous frame
};

} // namespace recorder
