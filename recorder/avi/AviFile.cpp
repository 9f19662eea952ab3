/*
 * Writes an AVI file with one video stream through libavformat's avi muxer. Open creates the
 * output context and the file. CreateStream and MakeCompressedStream only check and store
 * settings. SetFormat creates the stream and writes the header, building an MS Video 1 encoder
 * when that handler was chosen. WriteSample turns each frame into one packet whose timestamp is
 * its frame index, holding index 0 back so that it can still be replaced; Close sends that held
 * frame and writes the trailer.
 */
#include "recorder/avi/AviFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cstdio>
#include <cstring>

namespace recorder {

// Frees the context and, when its file was opened, closes the file first, because freeing the
// context alone leaves an avio_open file open.
void TAviWriter::TContextDeleter::operator()(AVFormatContext* Context) const {
    if (Context->pb != nullptr)
        avio_closep(&Context->pb);
    avformat_free_context(Context);
}

TAviWriter::TAviWriter() = default;

TAviWriter::~TAviWriter() {
    if (m_Context)
        Close();
}

bool TAviWriter::Open(const std::string& Path) {
    AVFormatContext* context = nullptr;
    // The avi muxer is chosen by name rather than guessed from the extension of Path.
    if (avformat_alloc_output_context2(&context, nullptr, "avi", Path.c_str()) < 0 ||
        context == nullptr)
        return false;
    // Owned from here on, so the failure path below closes and frees everything through the
    // deleter.
    m_Context.reset(context);
    int result = avio_open(&context->pb, Path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        std::fprintf(stderr, "zav_sv: cannot create %s: %s\n", Path.c_str(), text);
        m_Context.reset();
        return false;
    }
    m_Path = Path;
    return true;
}

bool TAviWriter::CreateStream(const TAviStreamInfo& Info) {
    // Only a video stream with a nonzero rate and scale is accepted; nothing reaches the file yet.
    if (!m_Context || Info.fccType != kStreamTypeVideo || Info.Rate == 0 || Info.Scale == 0)
        return false;
    m_Info = Info;
    m_HaveStream = true;
    return true;
}

bool TAviWriter::MakeCompressedStream(const TAviCompressOptions& Options) {
    // Handler 0 stores raw frames; MS Video 1 is the only codec accepted.
    if (!m_HaveStream || (Options.fccHandler != 0 && Options.fccHandler != kHandlerMsVideo1))
        return false;
    m_Options = Options;
    m_HaveOptions = true;
    return true;
}

bool TAviWriter::SetFormat(const TBitmapInfoHeader& Format) {
    // Frames must be 24-bit with a positive width and height, and the header can be written only
    // once.
    if (!m_HaveOptions || m_HeaderWritten || Format.biBitCount != 24 || Format.biWidth <= 0 ||
        Format.biHeight <= 0)
        return false;
    m_Format = Format;
    AVStream* stream = avformat_new_stream(m_Context.get(), nullptr);
    if (stream == nullptr)
        return false;
    // One tick of the time base is one frame, Scale/Rate seconds: Scale 1 and Rate 15 give 1/15 s,
    // so a packet's timestamp is simply its frame index.
    stream->time_base = AVRational{int(m_Info.Scale), int(m_Info.Rate)};
    stream->avg_frame_rate = AVRational{int(m_Info.Rate), int(m_Info.Scale)};
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    AVDictionary* options = nullptr;
    if (m_Options.fccHandler == kHandlerMsVideo1) {
        m_Encoder = std::make_unique<TMsvc1Encoder>(Format.biWidth, Format.biHeight,
                                                    m_Options.Quality, m_Options.KeyFrameEvery);
        par->codec_id = AV_CODEC_ID_MSVIDEO1;
        par->codec_tag = kHandlerMsVideo1;
        par->bits_per_coded_sample = 16;
        // The stream declares the encoder's padded size, a multiple of 4, not the source size.
        par->width = m_Encoder->EncodedWidth();
        par->height = m_Encoder->EncodedHeight();
    } else {
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        par->codec_tag = 0;
        par->format = AV_PIX_FMT_BGR24;
        par->bits_per_coded_sample = 24;
        par->width = Format.biWidth;
        par->height = Format.biHeight;
        // Our rows are already bottom-up; this keeps the header's height positive.
        av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    }
    // The dictionary carries the raw-video flip option to the muxer; the call leaves any entries
    // it did not use in it, and they are freed next.
    const int result = avformat_write_header(m_Context.get(), &options);
    av_dict_free(&options);
    if (result < 0)
        return false;
    m_HeaderWritten = true;
    return true;
}

bool TAviWriter::WritePacket(int64_t Index, const uint8_t* Data, size_t Size, bool Key) {
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr)
        return false;
    // Not reference-counted: the muxer writes the bytes before av_write_frame returns.
    packet->data = const_cast<uint8_t*>(Data);
    packet->size = int(Size);
    packet->stream_index = 0;
    packet->pts = packet->dts = Index;
    packet->duration = 1;
    packet->flags = Key ? AV_PKT_FLAG_KEY : 0;
    const int result = av_write_frame(m_Context.get(), packet);
    av_packet_free(&packet);
    if (result < 0)
        return false;
    ++m_SamplesWritten;
    return true;
}

bool TAviWriter::FlushPending() {
    if (!m_HavePending)
        return true;
    m_HavePending = false;
    // The held frame is always the one at index 0; swapping with an empty vector gives back its
    // memory.
    const bool ok = WritePacket(0, m_Pending.data(), m_Pending.size(), m_PendingKey);
    std::vector<uint8_t>().swap(m_Pending);
    return ok;
}

bool TAviWriter::WriteSample(int64_t Index, const uint8_t* Rows, size_t Size) {
    if (!m_HeaderWritten || Index < 0)
        return false;
    // Index 0 written again while it is still the last written index replaces the held first
    // frame.
    const bool replace = Index == 0 && m_LastIndex == 0;
    if (Index <= m_LastIndex && !replace)
        return false;
    // Rows are padded to 4 bytes: width 641 gives 1923 bytes, rounded up to 1924.
    const size_t stride = (size_t(m_Format.biWidth) * 3 + 3) & ~size_t(3);
    // Size may exceed one frame but not fall short of it; only the first stride times height bytes
    // are used.
    if (Size < stride * size_t(m_Format.biHeight) || Size > size_t(INT32_MAX))
        return false;
    const uint8_t* data = Rows;
    size_t size = stride * size_t(m_Format.biHeight);
    bool key = true;
    // With an encoder the packet is the encoded frame and the encoder decides the key flag; raw
    // frames are always key frames.
    if (m_Encoder) {
        // A replacement of the first frame starts the picture anew.
        key = m_Encoder->Encode(Rows, stride, m_Encoded, replace);
        data = m_Encoded.data();
        size = m_Encoded.size();
    }
    m_LastIndex = Index;
    // The frame is copied, because both the caller's rows and m_Encoded are reused for the next
    // frame.
    if (Index == 0) {
        m_Pending.assign(data, data + size);
        m_HavePending = true;
        m_PendingKey = key;
        return true;
    }
    // The first later index sends the held frame before its own, so packets reach the muxer in
    // index order.
    return FlushPending() && WritePacket(Index, data, size, key);
}

bool TAviWriter::Close() {
    if (!m_Context)
        return false;
    bool ok = true;
    // Without a header only the context is freed. Otherwise the held frame goes out before the
    // trailer, and a failure in either makes the result false.
    if (m_HeaderWritten) {
        ok = FlushPending();
        ok = av_write_trailer(m_Context.get()) >= 0 && ok;
    }
    m_Context.reset();
    m_HeaderWritten = false;
    return ok;
}

} // namespace recorder
