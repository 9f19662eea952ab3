#pragma once

// Independent readers for checking what the recorder writes: libavformat's demuxers and
// libavcodec's decoders, plus small picture helpers.
#include <cstdint>
#include <string>
#include <vector>

namespace testing_recorder {

struct TPacketInfo {
    int Stream;
    int64_t Pts;
    int Size;
    bool Key;
    std::vector<uint8_t> Data;
};

struct TStreamInfo {
    std::string CodecName;
    std::string Type; // "video", "audio"
    int Width = 0, Height = 0;
    int SampleRate = 0, Channels = 0, BitsPerSample = 0;
    int RateNum = 0, RateDen = 0; // frame rate of a video stream
};

struct TMediaInfo {
    bool Opened = false;
    std::vector<TStreamInfo> Streams;
    std::vector<TPacketInfo> Packets; // in file order
};

TMediaInfo ReadMedia(const std::string& Path, bool KeepData = false);

// Decodes MS Video 1 packets (16-bit) with libavcodec; returns each picture as RGB24,
// rows top-down. Empty on a decoder error.
std::vector<std::vector<uint8_t>> DecodeMsvc1(const std::vector<std::vector<uint8_t>>& Packets,
                                              int Width, int Height);

// A 24-bit bottom-up DIB with rows padded to 4 bytes.
struct TDib {
    int Width = 0, Height = 0;
    size_t Stride = 0;
    std::vector<uint8_t> Rows;
    TDib(int W, int H)
        : Width(W), Height(H), Stride((size_t(W) * 3 + 3) & ~size_t(3)),
          Rows(Stride * size_t(H), 0) {}
    // (x, y) counted from the top-left corner; colour 0xRRGGBB.
    void Set(int X, int Y, uint32_t Rgb) {
        uint8_t* p = Rows.data() + size_t(Height - 1 - Y) * Stride + size_t(X) * 3;
        p[0] = uint8_t(Rgb);
        p[1] = uint8_t(Rgb >> 8);
        p[2] = uint8_t(Rgb >> 16);
    }
    uint32_t Get(int X, int Y) const {
        const uint8_t* p = Rows.data() + size_t(Height - 1 - Y) * Stride + size_t(X) * 3;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
};

// PSNR in dB of a decoded top-down RGB24 picture (DecodedWidth wide) against the DIB,
// over the DIB's area; 99 when identical.
double Psnr(const TDib& Source, const std::vector<uint8_t>& Decoded, int DecodedWidth);

// The colour an RGB555 round trip gives (5 bits per channel, expanded).
uint32_t Quantized555(uint32_t Rgb);

} // namespace testing_recorder
