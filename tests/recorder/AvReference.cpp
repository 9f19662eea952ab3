/*
 * Reads back what the recorder writes through FFmpeg's libraries, independently of the recorder's
 * own code. ReadMedia opens a file with libavformat and lists each stream's parameters and every
 * demuxed packet in file order, copying payloads only on request. DecodeMsvc1 feeds such payloads
 * to libavcodec's MS Video 1 decoder and unpacks each picture into top-down RGB24. Psnr then
 * scores a decoded picture against the bottom-up TDib it came from, and Quantized555 predicts the
 * colour a 5-bit-per-channel round trip leaves, for exact comparisons.
 */
#include "tests/recorder/AvReference.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>

namespace testing_recorder {

TMediaInfo ReadMedia(const std::string& Path, bool KeepData) {
    TMediaInfo info;
    AVFormatContext* context = nullptr;
    // An open or probe failure returns info with Opened still false and no streams or packets; on
    // a probe failure the context is closed before returning.
    if (avformat_open_input(&context, Path.c_str(), nullptr, nullptr) < 0)
        return info;
    if (avformat_find_stream_info(context, nullptr) < 0) {
        avformat_close_input(&context);
        return info;
    }
    info.Opened = true;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* s = context->streams[i];
        TStreamInfo si;
        si.CodecName = avcodec_get_name(s->codecpar->codec_id);
        si.Type = av_get_media_type_string(s->codecpar->codec_type);
        si.Width = s->codecpar->width;
        si.Height = s->codecpar->height;
        si.SampleRate = s->codecpar->sample_rate;
        si.Channels = s->codecpar->ch_layout.nb_channels;
        si.BitsPerSample = s->codecpar->bits_per_coded_sample;
        si.RateNum = s->avg_frame_rate.num;
        si.RateDen = s->avg_frame_rate.den;
        info.Streams.push_back(si);
    }
    AVPacket* packet = av_packet_alloc();
    // One packet is reused for the whole demux, and each read adds one TPacketInfo in file order.
    while (av_read_frame(context, packet) >= 0) {
        TPacketInfo p{packet->stream_index,
                      packet->pts,
                      packet->size,
                      (packet->flags & AV_PKT_FLAG_KEY) != 0,
                      {}};
        // Payload bytes are copied only when KeepData is set, so by default a packet records only
        // its stream, pts, size and key flag.
        if (KeepData)
            p.Data.assign(packet->data, packet->data + packet->size);
        info.Packets.push_back(std::move(p));
        // Releases this payload before av_read_frame fills the packet again.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return info;
}

std::vector<std::vector<uint8_t>> DecodeMsvc1(const std::vector<std::vector<uint8_t>>& Packets,
                                              int Width, int Height) {
    std::vector<std::vector<uint8_t>> pictures;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MSVIDEO1);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = Width;
    context->height = Height;
    // The decoder takes the depth from the context rather than the packets; 16 gives the 16-bit
    // pixel layout unpacked below.
    context->bits_per_coded_sample = 16;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return {};
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool failed = false;
    for (const auto& data : Packets) {
        av_new_packet(packet, int(data.size()));
        std::copy(data.begin(), data.end(), packet->data);
        // A rejected packet stops decoding, and after cleanup the whole call returns empty rather
        // than a partial list of pictures.
        if (avcodec_send_packet(context, packet) < 0) {
            failed = true;
            break;
        }
        av_packet_unref(packet);
        // Drains every picture this packet produced, so the count of pictures follows the
        // decoder's output rather than the packet count.
        while (avcodec_receive_frame(context, frame) == 0) {
            std::vector<uint8_t> rgb(size_t(Width) * Height * 3);
            for (int y = 0; y < Height; ++y) {
                // Rows are walked top-down using the frame's own linesize, which may exceed Width
                // * 2.
                const auto* row = reinterpret_cast<const uint16_t*>(frame->data[0] +
                                                                    size_t(y) * frame->linesize[0]);
                for (int x = 0; x < Width; ++x) {
                    const uint16_t v = row[x];
                    // Each pixel holds 5-bit red, green and blue at bits 10, 5 and 0; v << 3 | v
                    // >> 2 spreads 0..31 over 0..255, e.g. 31 gives 248 | 7 = 255 and 16 gives 128
                    // | 4 = 132.
                    const int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                    uint8_t* out = rgb.data() + (size_t(y) * Width + x) * 3;
                    out[0] = uint8_t(r << 3 | r >> 2);
                    out[1] = uint8_t(g << 3 | g >> 2);
                    out[2] = uint8_t(b << 3 | b >> 2);
                }
            }
            pictures.push_back(std::move(rgb));
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    if (failed)
        return {};
    return pictures;
}

double Psnr(const TDib& Source, const std::vector<uint8_t>& Decoded, int DecodedWidth) {
    double sum = 0;
    for (int y = 0; y < Source.Height; ++y)
        for (int x = 0; x < Source.Width; ++x) {
            // Get counts y from the top of the bottom-up DIB, so it lines up with the top-down
            // decoded rows; DecodedWidth is the decoded row pitch in pixels and may exceed
            // Source.Width, whose extra columns are ignored.
            const uint32_t s = Source.Get(x, y);
            const uint8_t* d = Decoded.data() + (size_t(y) * DecodedWidth + x) * 3;
            const int dr = int(s >> 16 & 255) - d[0], dg = int(s >> 8 & 255) - d[1],
                      db = int(s & 255) - d[2];
            sum += dr * dr + dg * dg + db * db;
        }
    // Mean squared error over every channel sample; e.g. every channel off by one gives mse 1 and
    // 10 * log10(65025), about 48.1 dB. A zero error yields the fixed 99 instead of infinity.
    const double mse = sum / (3.0 * Source.Width * Source.Height);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

uint32_t Quantized555(uint32_t Rgb) {
    // Picks, for one 0..255 channel, the nearest of the 32 expanded 5-bit levels; e.g. 200 lies
    // between 198 (level 24) and 206 (level 25) and maps to 198. The strict < keeps the lower
    // level on a tie.
    auto q = [](int v) {
        int best = 0, bestDiff = 1 << 30;
        for (int l = 0; l < 32; ++l) {
            const int e = (l << 3) | (l >> 2);
            if (std::abs(e - v) < bestDiff) {
                bestDiff = std::abs(e - v);
                best = e;
            }
        }
        return uint32_t(best);
    };
    return q(Rgb >> 16 & 255) << 16 | q(Rgb >> 8 & 255) << 8 | q(Rgb & 255);
}

} // namespace testing_recorder
