/*
 * Merges a recorded video file and a separate audio file into one AVI with libavformat, copying
 * packets without re-encoding. MergeAudioVideo opens both inputs, checks that the first stream of
 * each has the right type, and calls Save. Save writes the header, then interleaves packets from
 * TPacketSource for video and TSoundSource for sound, then writes the trailer. Only the first
 * stream of each input is used. Each failure shows a warning through ShowMessage and returns its
 * own result code.
 */
#include "recorder/Merge.h"

#include "recorder/Messages.h"
#include "recorder/RecordState.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace recorder {
namespace {

// avformat_close_input needs the pointer's address and sets it to null, so the deleter passes its
// own copy.
struct TInputDeleter {
    void operator()(AVFormatContext* C) const { avformat_close_input(&C); }
};
using TInput = std::unique_ptr<AVFormatContext, TInputDeleter>;

struct TOutputDeleter {
    void operator()(AVFormatContext* C) const {
        // pb is set only once avio_open has succeeded, so an output that failed earlier has no I/O
        // context to close.
        if (C->pb != nullptr)
            avio_closep(&C->pb);
        avformat_free_context(C);
    }
};
using TOutput = std::unique_ptr<AVFormatContext, TOutputDeleter>;

struct TPacketDeleter {
    void operator()(AVPacket* P) const { av_packet_free(&P); }
};
using TPacketPtr = std::unique_ptr<AVPacket, TPacketDeleter>;

TInput OpenInput(const std::string& Path) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, Path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    TInput input(context);
    // The unique_ptr closes the context when probing fails or the file holds no streams.
    if (avformat_find_stream_info(context, nullptr) < 0 || context->nb_streams == 0)
        return nullptr;
    return input;
}

// The packets of the first stream of an input, one at a time, with a look at the next.
// Nothing is held beyond the packet looked at: recordings can be many gigabytes.
class TPacketSource {
public:
    explicit TPacketSource(AVFormatContext* Input) : m_Input(Input) {}
    AVRational TimeBase() const { return m_Input->streams[0]->time_base; }
    // The next packet, or nullptr at the end.
    AVPacket* Peek() {
        // Reads ahead only when nothing is held; packets of other streams are freed and skipped. A
        // failed read or allocation ends the source for good, so later calls return nullptr
        // without reading again.
        if (!m_Next && !m_Ended) {
            for (;;) {
                TPacketPtr packet(av_packet_alloc());
                if (!packet || av_read_frame(m_Input, packet.get()) < 0) {
                    m_Ended = true;
                    break;
                }
                if (packet->stream_index == 0) {
                    m_Next = std::move(packet);
                    break;
                }
            }
        }
        return m_Next.get();
    }
    // Moves the held packet out, so the next Peek reads anew; at the end it returns null.
    TPacketPtr Take() {
        Peek();
        return std::move(m_Next);
    }
    // Bytes of the file read so far, for the progress.
    int64_t Position() const { return m_Input->pb != nullptr ? avio_tell(m_Input->pb) : 0; }
    int64_t Size() const {
        // avio_size is negative for input of unknown size; clamping to 1 keeps the progress
        // division defined.
        return m_Input->pb != nullptr ? std::max<int64_t>(avio_size(m_Input->pb), 1) : 1;
    }

private:
    AVFormatContext* m_Input;
    TPacketPtr m_Next;
    bool m_Ended = false;
};

// block_align is the bytes of one sample over all channels, so 0 would make chunking impossible.
bool IsPcm(const AVCodecParameters* Par) {
    return Par->block_align > 0 &&
           (Par->codec_id == AV_CODEC_ID_PCM_U8 || Par->codec_id == AV_CODEC_ID_PCM_S16LE);
}

// The sound as packets: PCM cut into chunks of ChunkSamples samples time-stamped in
// samples (so that every group of N video frames gets the sound that plays with it);
// other codecs as they come.
class TSoundSource {
public:
    // E.g. 44100 Hz stereo 16-bit has block_align 4, so 3528 samples make 14112-byte chunks;
    // non-PCM input or ChunkSamples 0 passes packets through.
    TSoundSource(AVFormatContext* Input, int64_t ChunkSamples)
        : m_Source(Input), m_Par(Input->streams[0]->codecpar),
          m_Pcm(IsPcm(m_Par) && ChunkSamples > 0),
          m_ChunkBytes(m_Pcm ? size_t(ChunkSamples) * size_t(m_Par->block_align) : 0) {}
    AVRational TimeBase() const {
        return m_Pcm ? AVRational{1, m_Par->sample_rate} : m_Source.TimeBase();
    }
    AVPacket* Peek() {
        if (!m_Pcm)
            return m_Source.Peek();
        if (!m_Next) {
            // Input packets are appended until a full chunk is buffered or the input ends, so only
            // the last chunk can be shorter.
            while (m_Buffer.size() < m_ChunkBytes) {
                TPacketPtr packet = m_Source.Take();
                if (!packet)
                    break;
                m_Buffer.insert(m_Buffer.end(), packet->data, packet->data + packet->size);
            }
            const size_t size = std::min(m_ChunkBytes, m_Buffer.size());
            if (size == 0)
                return nullptr;
            TPacketPtr packet(av_packet_alloc());
            if (!packet || av_new_packet(packet.get(), int(size)) < 0)
                return nullptr;
            std::copy_n(m_Buffer.data(), size, packet->data);
            m_Buffer.erase(m_Buffer.begin(), m_Buffer.begin() + long(size));
            const int64_t samples = int64_t(size) / m_Par->block_align;
            // Stamps count samples from 0, so the sound starts at time 0 whatever the input's own
            // stamps were.
            packet->pts = packet->dts = m_Samples;
            packet->duration = samples;
            packet->flags = AV_PKT_FLAG_KEY;
            m_Samples += samples;
            m_Next = std::move(packet);
        }
        return m_Next.get();
    }
    TPacketPtr Take() {
        if (!m_Pcm)
            return m_Source.Take();
        Peek();
        return std::move(m_Next);
    }
    int64_t Position() const { return m_Source.Position(); }
    int64_t Size() const { return m_Source.Size(); }

private:
    TPacketSource m_Source;
    const AVCodecParameters* m_Par;
    const bool m_Pcm;
    const size_t m_ChunkBytes;
    std::vector<uint8_t> m_Buffer;
    TPacketPtr m_Next;
    int64_t m_Samples = 0;
};

void Warn(const char* Text, const char* Caption) {
    ShowMessage(Text, Caption, ZAV_MB_OK | ZAV_MB_ICONWARNING);
}

// Writes both streams; false on a write failure or when the callback cancels.
bool Save(const std::string& OutputPath, AVFormatContext* Video, AVFormatContext* Audio,
          int32_t FramesPerSecond) {
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "avi", OutputPath.c_str()) < 0)
        return false;
    TOutput output(raw);
    AVStream* inStreams[2] = {Video->streams[0], Audio->streams[0]};
    AVStream* outStreams[2] = {};
    for (int i = 0; i < 2; ++i) {
        outStreams[i] = avformat_new_stream(raw, nullptr);
        if (outStreams[i] == nullptr ||
            avcodec_parameters_copy(outStreams[i]->codecpar, inStreams[i]->codecpar) < 0)
            return false;
        // avformat_write_header may still change an output time base, which is why each packet is
        // rescaled to the output stream's base when written.
        outStreams[i]->time_base = inStreams[i]->time_base;
        outStreams[i]->avg_frame_rate = inStreams[i]->avg_frame_rate;
    }
    if (avio_open(&raw->pb, OutputPath.c_str(), AVIO_FLAG_WRITE) < 0)
        return false;
    AVDictionary* options = nullptr;
    const AVCodecParameters* vpar = inStreams[0]->codecpar;
    // Asks the AVI muxer to store raw RGB video as bottom-up rows.
    if (vpar->codec_id == AV_CODEC_ID_RAWVIDEO)
        av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    const int header = avformat_write_header(raw, &options);
    av_dict_free(&options);
    if (header < 0)
        return false;

    // interleave is FramesPerSecond / 10 truncated, at least 1: 25 fps gives 2 frames per group, 5
    // fps gives 1.
    const int interleave = std::max(1, int(std::trunc(FramesPerSecond * 100 * 0.001)));
    TPacketSource video(Video);
    // Samples per chunk are the sound of one group: 44100 Hz at 25 fps gives 44100 * 2 / 25 =
    // 3528. With FramesPerSecond 0 the sound passes through unchunked.
    TSoundSource audio(Audio, FramesPerSecond > 0 ? int64_t(inStreams[1]->codecpar->sample_rate) *
                                                        interleave / FramesPerSecond
                                                  : 0);
    const AVRational inBase[2] = {video.TimeBase(), audio.TimeBase()};
    const int64_t total = video.Size() + audio.Size();
    int lastPercent = -1;

    // Packets are rescaled from the input's time base to the output stream's, and their file
    // position is dropped; the progress callback is called only when the percentage changes, and a
    // non-zero answer cancels the save.
    auto write = [&](TPacketPtr Packet, int Stream) {
        Packet->stream_index = Stream;
        av_packet_rescale_ts(Packet.get(), inBase[Stream], outStreams[Stream]->time_base);
        Packet->pos = -1;
        if (av_write_frame(raw, Packet.get()) < 0)
            return false;
        // By the bytes of both inputs read so far. 100 is the recording's own last
        // report; the save ends at 99.
        const int percent = int(std::min<int64_t>(99, (video.Position() + audio.Position()) * 100 /
                                                          std::max<int64_t>(total, 1)));
        if (percent != lastPercent) {
            lastPercent = percent;
            if (ReportProgress(percent) != 0)
                return false; // cancelled
        }
        return true;
    };
    // pts is preferred, dts used in its place; a packet with neither counts as time 0.
    auto seconds = [](const AVPacket& P, AVRational Base) {
        const int64_t ts = P.pts != AV_NOPTS_VALUE ? P.pts : P.dts;
        return ts == AV_NOPTS_VALUE ? 0.0 : double(ts) * av_q2d(Base);
    };

    // N video frames, then the sound that plays until the next of them; once the video
    // has run out, the rest of the sound.
    while (video.Peek() != nullptr || audio.Peek() != nullptr) {
        for (int n = 0; n < interleave && video.Peek() != nullptr; ++n)
            if (!write(video.Take(), 0))
                return false;
        // Sound is written up to the start of the next frame: at 25 fps after frames 0 and 1 that
        // is 0.08 s, so the chunk at 0 goes and the one at 0.08 waits, the 1e-9 margin keeping it
        // out. Without video left, 1e300 lets all remaining sound through.
        const double until = video.Peek() != nullptr ? seconds(*video.Peek(), inBase[0]) : 1e300;
        while (audio.Peek() != nullptr && seconds(*audio.Peek(), inBase[1]) < until - 1e-9)
            if (!write(audio.Take(), 1))
                return false;
    }
    if (av_write_trailer(raw) < 0)
        return false;
    // Closing pb here flushes it and reports a failed write; the deleter then finds pb null.
    return avio_closep(&raw->pb) >= 0;
}

} // namespace

int32_t MergeAudioVideo(const std::string& VideoPath, const std::string& AudioPath,
                        const std::string& OutputPath, int32_t FramesPerSecond) {
    TInput video = OpenInput(VideoPath);
    if (!video) {
        Warn("Unable to open video file.", "AVIFileOpen");
        return mrNoVideo;
    }
    TInput audio = OpenInput(AudioPath);
    if (!audio) {
        Warn("Unable to open audio stream.", "AVIStreamOpenFromFile");
        return mrNoAudio;
    }
    if (video->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        Warn("Unable to verify video stream.", "streamtypeVIDEO");
        return mrNotVideo;
    }
    if (audio->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        Warn("Unable to verify audio stream.", "streamtypeAUDIO");
        return mrNotAudio;
    }
    // Save may have created the output before failing, so its path is removed; the earlier checks
    // never touch it.
    if (!Save(OutputPath, video.get(), audio.get(), FramesPerSecond)) {
        std::remove(OutputPath.c_str());
        Warn("Unable to audio and video merge streams (2).", "StreamMerge");
        return mrSaveFailed;
    }
    return mrMerged;
}

} // namespace recorder
