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

struct TInputDeleter {
    void operator()(AVFormatContext* C) const { avformat_close_input(&C); }
};
using TInput = std::unique_ptr<AVFormatContext, TInputDeleter>;

struct TOutputDeleter {
    void operator()(AVFormatContext* C) const {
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
    if (avformat_find_stream_info(context, nullptr) < 0 || context->nb_streams == 0)
        return nullptr;
    return input;
}

// All packets of the first stream of Input, in order.
std::vector<TPacketPtr> ReadStream(AVFormatContext* Input) {
    std::vector<TPacketPtr> packets;
    for (;;) {
        TPacketPtr packet(av_packet_alloc());
        if (!packet || av_read_frame(Input, packet.get()) < 0)
            break;
        if (packet->stream_index == 0)
            packets.push_back(std::move(packet));
    }
    return packets;
}

bool IsPcm(const AVCodecParameters* Par) {
    return Par->block_align > 0 &&
           (Par->codec_id == AV_CODEC_ID_PCM_U8 || Par->codec_id == AV_CODEC_ID_PCM_S16LE);
}

// Cuts PCM sound into packets of SamplesPerPacket samples each, time-stamped in samples,
// so that every group of N video frames gets the sound that plays with it.
std::vector<TPacketPtr> Rechunk(const std::vector<TPacketPtr>& Packets,
                                const AVCodecParameters* Par, AVRational& TimeBase,
                                int64_t SamplesPerPacket) {
    std::vector<uint8_t> pcm;
    for (const auto& p : Packets)
        pcm.insert(pcm.end(), p->data, p->data + p->size);
    const size_t chunk = size_t(std::max<int64_t>(SamplesPerPacket, 1)) * size_t(Par->block_align);
    std::vector<TPacketPtr> out;
    for (size_t offset = 0; offset < pcm.size(); offset += chunk) {
        const size_t size = std::min(chunk, pcm.size() - offset);
        TPacketPtr packet(av_packet_alloc());
        if (!packet || av_new_packet(packet.get(), int(size)) < 0)
            return {};
        std::copy_n(pcm.data() + offset, size, packet->data);
        packet->pts = packet->dts = int64_t(offset / size_t(Par->block_align));
        packet->duration = int64_t(size / size_t(Par->block_align));
        packet->flags = AV_PKT_FLAG_KEY;
        out.push_back(std::move(packet));
    }
    TimeBase = AVRational{1, Par->sample_rate};
    return out;
}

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
        outStreams[i]->time_base = inStreams[i]->time_base;
        outStreams[i]->avg_frame_rate = inStreams[i]->avg_frame_rate;
    }
    if (avio_open(&raw->pb, OutputPath.c_str(), AVIO_FLAG_WRITE) < 0)
        return false;
    AVDictionary* options = nullptr;
    const AVCodecParameters* vpar = inStreams[0]->codecpar;
    if (vpar->codec_id == AV_CODEC_ID_RAWVIDEO)
        av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    const int header = avformat_write_header(raw, &options);
    av_dict_free(&options);
    if (header < 0)
        return false;

    std::vector<TPacketPtr> video = ReadStream(Video);
    std::vector<TPacketPtr> audio = ReadStream(Audio);
    const int interleave = std::max(1, int(std::trunc(FramesPerSecond * 100 * 0.001)));
    AVRational inBase[2] = {inStreams[0]->time_base, inStreams[1]->time_base};
    const AVCodecParameters* apar = inStreams[1]->codecpar;
    if (IsPcm(apar) && FramesPerSecond > 0)
        audio = Rechunk(audio, apar, inBase[1],
                        int64_t(apar->sample_rate) * interleave / FramesPerSecond);
    const size_t total = video.size() + audio.size();
    size_t done = 0;
    int lastPercent = -1;
    bool cancelled = false;

    auto write = [&](TPacketPtr& Packet, int Stream) {
        Packet->stream_index = Stream;
        av_packet_rescale_ts(Packet.get(), inBase[Stream], outStreams[Stream]->time_base);
        Packet->pos = -1;
        if (av_write_frame(raw, Packet.get()) < 0)
            return false;
        ++done;
        const int percent = int(done * 100 / std::max<size_t>(total, 1));
        // 100 is the recording's own last report; the save ends at 99.
        if (percent != lastPercent && percent < 100) {
            lastPercent = percent;
            if (ReportProgress(percent) != 0)
                cancelled = true;
        }
        return !cancelled;
    };
    auto seconds = [](const AVPacket& P, AVRational Base) {
        const int64_t ts = P.pts != AV_NOPTS_VALUE ? P.pts : P.dts;
        return ts == AV_NOPTS_VALUE ? 0.0 : ts * av_q2d(Base);
    };

    // N video frames, then the sound that plays until the next of them; once the video
    // has run out, the rest of the sound.
    size_t v = 0, a = 0;
    while (v < video.size() || a < audio.size()) {
        for (int n = 0; n < interleave && v < video.size(); ++n)
            if (!write(video[v++], 0))
                return false;
        const double until = v < video.size() ? seconds(*video[v], inBase[0]) : 1e300;
        while (a < audio.size() && seconds(*audio[a], inBase[1]) < until - 1e-9)
            if (!write(audio[a++], 1))
                return false;
    }
    if (av_write_trailer(raw) < 0)
        return false;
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
    if (!Save(OutputPath, video.get(), audio.get(), FramesPerSecond)) {
        std::remove(OutputPath.c_str());
        Warn("Unable to audio and video merge streams (2).", "StreamMerge");
        return mrSaveFailed;
    }
    return mrMerged;
}

} // namespace recorder
