#pragma once

#include "recorder/avi/Msvc1Encoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVPacket;

namespace recorder {

constexpr uint32_t MakeFourCC(char A, char B, char C, char D) {
    return uint32_t(uint8_t(A)) | uint32_t(uint8_t(B)) << 8 | uint32_t(uint8_t(C)) << 16 |
           uint32_t(uint8_t(D)) << 24;
}
constexpr uint32_t kStreamTypeVideo = MakeFourCC('v', 'i', 'd', 's');
constexpr uint32_t kStreamTypeAudio = MakeFourCC('a', 'u', 'd', 's');
constexpr uint32_t kHandlerMsVideo1 = MakeFourCC('M', 'S', 'V', 'C');

// The 40-byte header of a device-independent bitmap.
#pragma pack(push, 1)
struct TBitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0; // positive: rows bottom-up
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(TBitmapInfoHeader) == 40);

// What a stream header says about a video stream.
struct TAviStreamInfo {
    uint32_t fccType = 0;
    uint32_t fccHandler = 0;
    uint32_t Scale = 1;
    uint32_t Rate = 0;
    uint32_t SuggestedBufferSize = 0;
    int32_t FrameLeft = 0, FrameTop = 0, FrameRight = 0, FrameBottom = 0;
};

// Options of a compressed stream.
struct TAviCompressOptions {
    uint32_t fccType = 0;
    uint32_t fccHandler = 0; // 0: frames are stored as they are; kHandlerMsVideo1
    int32_t KeyFrameEvery = 0;
    int32_t Quality = 0; // 0 to 10000
    uint32_t Flags = 0;
};

// Writing one AVI file with one video stream, in the steps a recording takes: open the
// file, create the stream, make it compressed, set its format, write samples at frame
// indexes, close. Uncompressed frames are stored as 24-bit DIB rows, bottom-up. Indexes
// left out between two written ones play as repeats of the earlier frame; the first
// written index must be 0. Files grow past 1 GiB as OpenDML AVI.
//
// Each step returns false on failure and the writer is then unusable. Not thread-safe.
class TAviWriter {
public:
    TAviWriter();
    ~TAviWriter(); // closes the file when still open
    TAviWriter(const TAviWriter&) = delete;
    TAviWriter& operator=(const TAviWriter&) = delete;

    bool Open(const std::string& Path);
    bool CreateStream(const TAviStreamInfo& Info);
    bool MakeCompressedStream(const TAviCompressOptions& Options);
    // Format of the frames that will be written: width, height, 24 bits.
    bool SetFormat(const TBitmapInfoHeader& Format);
    // Writes the pixel rows of one frame (Size bytes, rows padded to 4 bytes) at Index.
    // Index must exceed the last written one, except that index 0 may be written again
    // while nothing later is: the later frame then replaces the earlier one.
    bool WriteSample(int64_t Index, const uint8_t* Rows, size_t Size);
    // Finishes the file; false when it could not be completed.
    bool Close();

    int64_t SamplesWritten() const { return m_SamplesWritten; }

private:
    bool WritePacket(int64_t Index, const uint8_t* Data, size_t Size, bool Key);
    bool FlushPending();

    struct TContextDeleter {
        void operator()(AVFormatContext* Context) const;
    };
    std::unique_ptr<AVFormatContext, TContextDeleter> m_Context;
    std::string m_Path;
    TAviStreamInfo m_Info;
    TAviCompressOptions m_Options;
    TBitmapInfoHeader m_Format;
    bool m_HaveStream = false, m_HaveOptions = false, m_HeaderWritten = false;
    std::unique_ptr<TMsvc1Encoder> m_Encoder;
    std::vector<uint8_t> m_Encoded;
    // The frame at index 0 is held back until a later index arrives, because it may
    // still be replaced.
    std::vector<uint8_t> m_Pending;
    bool m_HavePending = false;
    bool m_PendingKey = true;
    int64_t m_LastIndex = -1;
    int64_t m_SamplesWritten = 0;
};

} // namespace recorder
